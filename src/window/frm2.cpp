#include "window/frm2.h"

#include "window/fenster.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace ostra {

QFont Frm2::SchriftOderErsatz(const QString& familie, double punkte, bool festeBreite) {
    QFont schrift(familie);
    schrift.setPointSizeF(punkte);
    // exactMatch() would also want the point size to the hundredth, which whole pixels
    // rarely give; the face is what counts.
    if (QFontInfo(schrift).family().compare(familie, Qt::CaseInsensitive) == 0)
        return schrift;
    QFont ersatz =
        QFontDatabase::systemFont(festeBreite ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    if (festeBreite)
        ersatz.setStyleHint(QFont::Monospace);
    ersatz.setPointSizeF(punkte);
    return ersatz;
}

Frm2::Frm2(Modul& m) : m_(m) {
    ui.setupUi(this);
    setFont(SchriftOderErsatz(QStringLiteral("MS Sans Serif"), 8.25, false));
    ui.frm2_list1->setFont(SchriftOderErsatz(QStringLiteral("Courier New"), 8.25, true));
    setWindowIcon(QIcon(QStringLiteral(":/ostra.png")));
    connect(ui.frm2_cmd1, &QPushButton::clicked, this, [this] { frm2_cmd1_Click(m_); });
}

} // namespace ostra
