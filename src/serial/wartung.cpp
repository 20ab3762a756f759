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

void frm1_cmd3_Click(Modul& m) {
    const Geschrieben g = m.d.seriell->_lwrite(m.v.PortHandle, QByteArray("\x06", 1), 1);
    Leitung(m).ackZeigen(g.anzahl == 1);
}

void frm1_cmd4_Click(Modul& m) {
    // Retries wait while the Reset runs, and start afresh after it.
    const bool schonImReset = m.v.ResetLaeuft;
    m.v.ResetLaeuft = true;
    Leitung(m).neuversuchAnhalten(true);
    const auto fehler = Versuch([&] {
        if (m.v.PortOffen) {
            Leitung(m).zuruecksetzen(kWarteVorSchliessen);
            m.d.uhr->warten(kWarteNachSchliessen);
            m.d.oberflaeche->ereignisseVerarbeiten();
        }
        m.d.oberflaeche->piep();
        m.d.uhr->warten(kWarteVorOeffnen);
        // A Reset that ran inside the pending events may have opened the port already; an
        // exit confirmed there must not find the link open again.
        m.v.ResetLaeuft = schonImReset;
        if (!m.v.PortOffen && !m.l.ProgrammEnde)
            Schnittstelle(m, 1);
    });
    m.v.ResetLaeuft = schonImReset;
    if (!fehler)
        return;
    // Interrupted between clearing PortOffen and the close: release the device, or no later
    // Reset could open the exclusive port again.
    if (!m.v.PortOffen && m.v.PortHandle > -1)
        Leitung(m).freigeben(fehler->Text);
    Fehlermeldung(m, Kontext(QStringLiteral("frm1_cmd4_Click"), QStringLiteral("0")), *fehler);
}

void frm1_Timer1_Timer(Modul& m) {
    if (m.d.uhr->jetzt().toString(QStringLiteral("hhmm")) == QStringLiteral("0300"))
        frm1_cmd4_Click(m);
}

} // namespace ostra
