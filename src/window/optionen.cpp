#include "window/optionen.h"

#include "foundation/zahlen.h"
#include "startup/prozeduren.h"
#include "window/frm1.h"

namespace ostra {

namespace {

// Each change is written at once, so that a crash or a power cut keeps it.
void Speichern(Modul& m, const QString& schluessel, const QString& wert) {
    INI_ReadWrite(m, 2, QStringLiteral("OPTIONEN"), schluessel, wert, QStringLiteral("ostra_empf"));
}

} // namespace

void AckKnopfSetzen(Modul& m) {
    if (m.frm1)
        m.frm1->ui.frm1_cmd3->setEnabled(m.v.PortOffen && m.s.Endzeichen == 3);
}

void frm1_Option1_Click(Modul& m) {
    m.s.Hinweiston = m.frm1->ui.frm1_Option1->isChecked();
    Speichern(m, QStringLiteral("Hinweiston"), Wahrheitstext(m.s.Hinweiston));
}

void frm1_Option2_Click(Modul& m) {
    m.s.NurZahlen = m.frm1->ui.frm1_Option2->isChecked();
    Speichern(m, QStringLiteral("NurZahlen"), Wahrheitstext(m.s.NurZahlen));
}

// The nightly reset follows the option even while the port is closed: the timer's handler
// resets, and the reset opens the port again.
void frm1_Option3_Click(Modul& m) {
    m.s.AutomReset = m.frm1->ui.frm1_Option3->isChecked();
    Speichern(m, QStringLiteral("AutomReset"), Wahrheitstext(m.s.AutomReset));
    m.frm1->frm1_Timer1.setEnabled(m.s.AutomReset);
}

void frm1_Option4_Click(Modul& m) {
    m.frm1->ui.frm1_Combo1->setEnabled(!m.frm1->ui.frm1_Option4->isChecked());
}

// The entry's text begins with the character's code ("03  ETX /ACOM").
void frm1_Combo1_Click(Modul& m) {
    m.s.Endzeichen = GanzeZahlAus(m.frm1->ui.frm1_Combo1->currentText());
    AckKnopfSetzen(m);
    Speichern(m, QStringLiteral("Endzeichen"), Zahltext(m.s.Endzeichen));
}

} // namespace ostra
