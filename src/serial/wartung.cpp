// Keeping the link usable while the module runs: the ACK button, the Reset (by hand and
// at 03:00) and the receive-poll timer.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "port/port.h"

namespace ostra {

namespace {
constexpr int kWarteVorSchliessen = 275;
constexpr int kWarteNachSchliessen = 275;
constexpr int kWarteVorOeffnen = 824;
} // namespace

void Leitung::ackSenden() {
    ackZeigen(m_.d.seriell->_lwrite(handle_, QByteArray("\x06", 1), 1).anzahl == 1);
}

void Leitung::ackZeigen(bool gesendet) {
    // Only a byte that went out is reported as sent; the link's state stays as it was.
    if (gesendet)
        m_.ansicht->verbindungZeigen(zustand_, QStringLiteral("ACK gesendet."), grund_);
    else
        m_.ansicht->verbindungZeigen(Verbindungszustand::Gestoert,
                                     texte().bezeichnung + QStringLiteral(" ACK nicht gesendet!"), grund_);
}

void Leitung::reset() {
    resetAusfuehren(false);
}

void Leitung::resetAusfuehren(bool nachts) {
    // The Reset has its line in the journal whether or not the link is up: a night whose
    // Reset found the link down says so too.
    if (m_.d.journal != nullptr) {
        QString zeile = texte().bezeichnung + QStringLiteral(" Reset");
        if (nachts)
            zeile += QStringLiteral(" um 03:00");
        if (!offen_ && unten(zustand_))
            zeile += QStringLiteral(", Verbindung war unterbrochen") +
                     (grund_.isEmpty() ? QString() : QStringLiteral(": ") + grund_);
        m_.d.journal->eintragen(zeile, Journalstufe::Hinweis);
    }
    // Retries wait while the Reset runs, and start afresh after it; so does a connection to
    // a server that is being made.
    const bool schonImReset = resetLaeuft_;
    resetLaeuft_ = true;
    neuversuchAnhalten(true);
    m_.d.seriell->aufbauAbbrechen();
    const auto fehler = Versuch([&] {
        if (offen_) {
            zuruecksetzen(kWarteVorSchliessen);
            m_.d.uhr->warten(kWarteNachSchliessen);
            m_.d.oberflaeche->ereignisseVerarbeiten();
        }
        m_.d.oberflaeche->piep();
        m_.d.uhr->warten(kWarteVorOeffnen);
        // A Reset that ran inside the pending events may have opened the port already; an
        // exit confirmed there must not find the link open again.
        resetLaeuft_ = schonImReset;
        if (!offen_ && !m_.l.ProgrammEnde)
            schnittstelle(1);
    });
    resetLaeuft_ = schonImReset;
    if (!fehler)
        return;
    // Interrupted between clearing the open flag and the close: release the device, or no
    // later Reset could open the exclusive port again.
    if (!offen_ && handle_ > -1)
        freigeben(fehler->Text);
    Fehlermeldung(m_, Kontext(QStringLiteral("frm1_cmd4_Click"), QStringLiteral("0")), *fehler);
}

void Leitung::tagesTakt() {
    if (m_.d.uhr->jetzt().toString(QStringLiteral("hhmm")) == QStringLiteral("0300"))
        resetAusfuehren(true);
}

void frm1_cmd3_Click(Modul& m) {
    m.leitung->ackSenden();
}

void frm1_cmd4_Click(Modul& m) {
    m.leitung->reset();
}

void frm1_Timer1_Timer(Modul& m) {
    m.leitung->tagesTakt();
}

void frm1_Timer2_Timer(Modul& m) {
    m.leitung->abfrageTakt();
}

} // namespace ostra
