#include "window/frm1.h"

#include "serial/leitung.h"
#include "startup/start.h"
#include "window/fenster.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

namespace ostra {

namespace {
constexpr int kEmpfangsabfrageMs = 1000;
}

Frm1::Frm1(Modul& m)
    : frm1_Timer1(Zeitgeber::Art::Minutentakt, 60000, this),
      frm1_Timer2(Zeitgeber::Art::Intervall, kEmpfangsabfrageMs, this), m_(m) {
    ui.setupUi(this);
    ui.frm1_List1->setModel(&frm1_List1_Eintraege);
    // The picture the window already shows: read once, not a second time for the icon.
    frm1_iml1.append(QIcon(ui.frm1_Bild->pixmap()));
    setWindowIcon(frm1_iml1.first());

    connect(ui.frm1_cmd1, &QPushButton::clicked, this, [this] { frm1_cmd1_Click(m_); });
    connect(ui.frm1_cmd2, &QPushButton::clicked, this, [this] { frm1_cmd2_Click(m_); });
    connect(ui.frm1_cmd3, &QPushButton::clicked, this, [this] { frm1_cmd3_Click(m_); });
    connect(ui.frm1_cmd4, &QPushButton::clicked, this, [this] { frm1_cmd4_Click(m_); });
    connect(ui.frm1_cmd5, &QPushButton::clicked, this, [this] { frm1_cmd5_Click(m_); });
    connect(ui.frm1_Option1, &QCheckBox::clicked, this, [this](bool an) { frm1_Option1_Click(m_, an); });
    connect(ui.frm1_Option2, &QCheckBox::clicked, this, [this](bool an) { frm1_Option2_Click(m_, an); });
    connect(ui.frm1_Option3, &QCheckBox::clicked, this, [this](bool an) { frm1_Option3_Click(m_, an); });
    connect(ui.frm1_Option4, &QCheckBox::clicked, this, [this](bool an) { frm1_Option4_Click(m_, an); });
    connect(ui.frm1_Combo1, &QComboBox::activated, this,
            [this] { frm1_Combo1_Click(m_, ui.frm1_Combo1->currentText()); });
    frm1_Timer1.beiTakt = [this] { frm1_Timer1_Timer(m_); };
    frm1_Timer2.beiTakt = [this] { frm1_Timer2_Timer(m_); };
}

Frm1::~Frm1() = default;

int Frm1::panelHinzufuegen(const QString& text) {
    auto* label = new QLabel(text, ui.frm1_sb1);
    label->setIndent(4);
    label->setObjectName(QStringLiteral("frm1_sb1_Panel%1").arg(panels_.size() + 1));
    ui.frm1_sb1->addWidget(label);
    panels_.append(label);
    return static_cast<int>(panels_.size());
}

void Frm1::panelBreite(int nummer, int pixel) {
    if (QLabel* p = panel(nummer))
        p->setFixedWidth(pixel);
}

void Frm1::panelVertieft(int nummer) {
    if (QLabel* p = panel(nummer)) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
    }
}

void Frm1::panelFuellend(int nummer) {
    QLabel* p = panel(nummer);
    if (!p)
        return;
    const int breite = p->minimumWidth();
    p->setMinimumWidth(breite);
    p->setMaximumWidth(QWIDGETSIZE_MAX);
    // The bar takes a widget's share of free width only when it is added; so the panel is
    // taken out and put back at its own place.
    ui.frm1_sb1->removeWidget(p);
    ui.frm1_sb1->insertWidget(nummer - 1, p, 1);
    p->show();
}

QLabel* Frm1::panel(int nummer) const {
    return (nummer >= 1 && nummer <= panels_.size()) ? panels_[nummer - 1] : nullptr;
}

void Frm1::closeEvent(QCloseEvent* ereignis) {
    bool abbrechen = false;
    frm1_Close(m_, abbrechen);
    if (abbrechen)
        ereignis->ignore();
    else
        ereignis->accept();
}

} // namespace ostra
