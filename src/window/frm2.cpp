#include "window/frm2.h"

#include "window/bilder.h"
#include "window/fenster.h"
#include "window/oberflaeche_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>

namespace ostra {

namespace {

// A top-level QWidget is a "client" (AT-SPI: filler) to Qt's accessibility; the debug
// window is a window, named by its title.
QAccessibleInterface* FensterZugang(const QString& klasse, QObject* objekt) {
    auto* fenster = qobject_cast<QWidget*>(objekt);
    if (fenster && fenster->isWindow() && klasse == QLatin1String(Frm2::staticMetaObject.className()))
        return new QAccessibleWidget(fenster, QAccessible::Window);
    return nullptr;
}

} // namespace

QString Frm2::Anzeigetext(const QString& zeile) {
    return QtOberflaeche::Zeilen(zeile);
}

QFont Frm2::SchriftOderErsatz(const QString& familie, double punkte, bool festeBreite) {
    // The family is looked up in the list of installed ones, which the main window's fonts have
    // filled already: a face missing here is not asked for (that would load a font for it).
    // exactMatch() would also want the point size to the hundredth, which whole pixels rarely
    // give; the face is what counts.
    if (QFontDatabase::hasFamily(familie)) {
        QFont schrift(familie);
        schrift.setPointSizeF(punkte);
        return schrift;
    }
    QFont ersatz =
        QFontDatabase::systemFont(festeBreite ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    if (festeBreite)
        ersatz.setStyleHint(QFont::Monospace);
    ersatz.setPointSizeF(punkte);
    return ersatz;
}

Frm2::Frm2(Modul& m) : m_(m) {
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(FensterZugang);
    ui.setupUi(this);
    setFont(SchriftOderErsatz(QStringLiteral("MS Sans Serif"), 8.25, false));
    ui.frm2_list1->setFont(SchriftOderErsatz(QStringLiteral("Courier New"), 8.25, true));
    setWindowIcon(QIcon(OstraBild()));
    EnterDruecktKnoepfe(*this);
    connect(ui.frm2_cmd1, &QPushButton::clicked, this, [this] { frm2_cmd1_Click(m_); });
}

} // namespace ostra
