// Keeping the link usable while the module runs: the ACK button, the Reset (by hand and
// at 03:00) and the receive-poll timer.
#include "startup/prozeduren.h"

#include "foundation/zahlen.h"
#include "serial/verbindungstexte.h"
#include "window/frm1.h"

#include <QLabel>

namespace ostra {

namespace {
constexpr int kWarteVorSchliessen = 275;
constexpr int kWarteNachSchliessen = 275;
constexpr int kWarteVorOeffnen = 824;
} // namespace

void frm1_cmd3_Click(Modul& m) {
    const int n = m.d.seriell->_lwrite(m.v.PortHandle, QByteArray("\x06", 1), 1);
    // Only a byte that went out is reported as sent.
    m.frm1->ui.frm1_Text20->setText(n == 1 ? QStringLiteral("ACK gesendet.")
                                           : Verbindungstexte::aus(m.s.ComDaten).bezeichnung +
                                                 QStringLiteral(" ACK nicht gesendet!"));
}

void frm1_cmd4_Click(Modul& m) {
    const auto fehler = Versuch([&] {
        if (m.v.PortOffen) {
            m.v.PortOffen = false;
            m.frm1->frm1_Timer2.setEnabled(false);
            // No ACK can go out while the port is closed.
            m.frm1->ui.frm1_cmd3->setEnabled(false);
            m.frm1->ui.frm1_Text20->setText(Verbindungstexte::aus(m.s.ComDaten).bezeichnung +
                                            QStringLiteral(" Reset..."));
            m.d.seriell->EscapeCommFunction(m.v.PortHandle, CLRDTR);
            m.d.seriell->EscapeCommFunction(m.v.PortHandle, SETXOFF);
            m.d.uhr->warten(kWarteVorSchliessen);
            m.d.seriell->_lclose(m.v.PortHandle);
            m.v.PortHandle = -1;
            m.d.uhr->warten(kWarteNachSchliessen);
            m.d.oberflaeche->ereignisseVerarbeiten();
        }
        m.d.oberflaeche->piep();
        m.d.uhr->warten(kWarteVorOeffnen);
        // A Reset that ran inside the pending events may have opened the port already; an
        // exit confirmed there must not find the link open again.
        if (!m.v.PortOffen && !m.l.ProgrammEnde)
            Schnittstelle(m, 1);
    });
    if (!fehler)
        return;
    // Interrupted between clearing PortOffen and the close: release the device, or no later
    // Reset could open the exclusive port again.
    if (!m.v.PortOffen && m.v.PortHandle > -1) {
        m.d.seriell->_lclose(m.v.PortHandle);
        m.v.PortHandle = -1;
        m.frm1->ui.frm1_Text20->setText(Verbindungstexte::aus(m.s.ComDaten).bezeichnung +
                                        QStringLiteral(" Fehler..."));
        m.frm1->ui.frm1_Text20->setToolTip(fehler->Text);
    }
    Fehlermeldung(m, Kontext(QStringLiteral("frm1_cmd4_Click"), QStringLiteral("0")), *fehler);
}

void frm1_Timer1_Timer(Modul& m) {
    if (m.d.uhr->jetzt().toString(QStringLiteral("hhmm")) == QStringLiteral("0300"))
        frm1_cmd4_Click(m);
}

void frm1_Timer2_Timer(Modul&) {
    // Nothing is received: the tick only keeps the link's poll alive.
}

} // namespace ostra
