// The option controls of the main window.
#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "foundation/zahlen.h"
#include "kontext/leitung.h"

namespace ostra {

namespace {

// A write that does not go through is told on the message line (and in the log): the check
// box keeps the state the user gave it, and the setting holds for this run.
void Speichern(Modul& m, const QString& schluessel, const QString& wert) {
    INI_ReadWrite(m, 2, QStringLiteral("OPTIONEN"), schluessel, wert, QStringLiteral("ostra_empf"));
    if (m.l.Schreibfehler.isEmpty())
        return;
    const QString text =
        QStringLiteral("Einstellung „%1“ nicht gespeichert: %2").arg(schluessel, m.l.Schreibfehler);
    m.ansicht->hinweisZeigen(text);
    if (m.s.Debug)
        DebugLog(m, text);
}

} // namespace

void frm1_Option1_Click(Modul& m, bool angehakt) {
    m.s.Hinweiston = angehakt;
    Speichern(m, QStringLiteral("Hinweiston"), Wahrheitstext(m.s.Hinweiston));
}

void frm1_Option2_Click(Modul& m, bool angehakt) {
    m.s.NurZahlen = angehakt;
    Speichern(m, QStringLiteral("NurZahlen"), Wahrheitstext(m.s.NurZahlen));
}

// The nightly reset follows the option even while the port is closed: the timer's handler
// resets, and the reset opens the port again.
void frm1_Option3_Click(Modul& m, bool angehakt) {
    m.s.AutomReset = angehakt;
    Speichern(m, QStringLiteral("AutomReset"), Wahrheitstext(m.s.AutomReset));
    m.ansicht->zeitgeberSchalten(Takt::TaeglicherReset, m.s.AutomReset);
}

void frm1_Option4_Click(Modul& m, bool angehakt) {
    m.ansicht->endzeichenWahlFreigeben(!angehakt);
}

void frm1_Combo1_Click(Modul& m, const QString& eintrag) {
    m.s.Endzeichen = GanzeZahlAus(eintrag);
    m.leitung->ackKnopfSetzen();
    Speichern(m, QStringLiteral("Endzeichen"), Zahltext(m.s.Endzeichen));
}

} // namespace ostra
