#include "window/fenster.h"

#include "window/frm1.h"
#include "window/frm2.h"
#include "window/wertanzeige.h"

#include <QApplication>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace ostra {

Fenster::Fenster(Modul& modul) : m(modul) {}

Fenster::~Fenster() {
    if (m.ansicht == this)
        m.ansichtLoesen();
    trayIcons.clear();
    frm2.reset();
    frm1.reset();
}

void Fenster::verbindungZeigen(Verbindungszustand zustand, const QString& text, const QString& grund) {
    trayTipp_ = TrayTipp + QStringLiteral("\n") + text;
    if (!grund.isEmpty())
        trayTipp_ += QStringLiteral("\n") + grund;
    for (auto& [schluessel, symbol] : trayIcons)
        symbol->setToolTip(trayTipp_);
    if (!frm1)
        return;
    frm1->ui.frm1_Text20->zeigen(text, zustand);
    frm1->ui.frm1_Text20->setToolTip(grund);
    frm1->ui.frm1_Meldung->setText(grund);
    // The only reason an open link has is a warning: a definition the port did not take.
    frm1->ui.frm1_Meldung->setWarnung(zustand == Verbindungszustand::Offen && !grund.isEmpty());
    // The Reset waits next, with no event handled until it lets them run: the status box is
    // painted now, alone, so that "Reset..." shows from the click on.
    if (zustand == Verbindungszustand::Zuruecksetzen)
        frm1->ui.frm1_Statusfeld->repaint();
}

void Fenster::hinweisZeigen(const QString& text) {
    if (!frm1)
        return;
    frm1->ui.frm1_Meldung->setText(text);
    frm1->ui.frm1_Meldung->setWarnung(false);
}

// The caption and the value of the line both carry it, so the tip shows wherever the
// pointer rests on the line.
void Fenster::parameterTippSetzen(const QString& text) {
    if (!frm1)
        return;
    frm1->ui.frm1_text1->setToolTip(text);
    frm1->ui.frm1_Text2->setToolTip(text);
}

void Fenster::feldSetzen(Anzeigefeld feld, const QString& text) {
    if (!frm1)
        return;
    switch (feld) {
    case Anzeigefeld::Datei:
        frm1->ui.frm1_Text4->setText(text);
        break;
    case Anzeigefeld::Geoeffnet:
        frm1->ui.frm1_Text6->setText(text);
        break;
    case Anzeigefeld::Empfangen:
        frm1->ui.frm1_Text10->setText(text);
        break;
    }
}

void Fenster::panelSetzen(int nummer, const QString& text) {
    if (Wertanzeige* p = frm1 ? frm1->panel(nummer) : nullptr)
        p->setText(text);
}

void Fenster::zeitgeberSchalten(Takt takt, bool an) {
    if (!frm1)
        return;
    (takt == Takt::TaeglicherReset ? frm1->frm1_Timer1 : frm1->frm1_Timer2).setEnabled(an);
}

void Fenster::ackKnopfFreigeben(bool an) {
    if (frm1)
        frm1->ui.frm1_cmd3->setEnabled(an);
}

void Fenster::endzeichenWahlFreigeben(bool an) {
    if (frm1)
        frm1->ui.frm1_Combo1->setEnabled(an);
}

void Fenster::logZeile(const QString& zeile) {
    if (!frm2)
        return;
    frm2->ui.frm2_list1->anhaengen(Frm2::Anzeigetext(zeile));
}

FilterListe* Fenster::filterEintraege() {
    return frm1 ? &frm1->frm1_List1_Eintraege : nullptr;
}

std::optional<QPoint> Fenster::fensterPosition() const {
    if (!frm1)
        return std::nullopt;
    return frm1->frameGeometry().topLeft();
}

bool Fenster::fensterVerschoben() const {
    return frm1 && frm1->verschoben();
}

bool Fenster::hauptfensterOffen() const {
    return frm1 && frm1->isVisible();
}

void Fenster::hervorholen() {
    if (!frm1)
        return;
    frm1->raise();
    frm1->activateWindow();
    frm1->showNormal();
}

void Fenster::trayEntfernen() {
    if (frm1)
        TrayIcon_Delete(*this, frm1->fensterHandle(), 1);
}

void Fenster::trayZeigen() {
    if (!frm1)
        return;
    TrayIcon_Add(*this, frm1->fensterHandle(), 1, frm1->frm1_iml1.value(0), TrayTipp);
    for (auto& [schluessel, symbol] : trayIcons)
        symbol->setToolTip(trayTipp_);
}

void EnterDruecktKnoepfe(QWidget& fenster) {
    // An auto-default button clicks on Enter and the keypad's Enter while it has the focus
    // (QPushButton::keyPressEvent); outside a dialog that is all the property does.
    for (QPushButton* knopf : fenster.findChildren<QPushButton*>())
        knopf->setAutoDefault(true);
}

void Fenster::anpassenAufhalten(bool an) {
    if (frm1)
        frm1->aufhalten(an);
}

void Fenster::boxenSchliessen() {
    while (QWidget* modal = QApplication::activeModalWidget())
        if (!modal->close())
            break;
}

} // namespace ostra
