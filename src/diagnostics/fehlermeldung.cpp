#include "diagnostics/diagnose.h"

#include "foundation/listenfeld.h"

#include <utility>

namespace ostra {

// The report of a trapped failure: always the box, and with Debug on the same text in the
// log once the box is closed. No trap of its own.
void Fehlermeldung(Modul& m, const QString& kontext, const Fehler& fehler) {
    const QString text = QStringLiteral("Routine: ") + ListenFeld(1, kontext) + QStringLiteral("\r\r") +
                         QStringLiteral("Wert: ") + ListenFeld(2, kontext) + QStringLiteral("\r\r") +
                         QStringLiteral("Fehler: ") + fehler.Text + QStringLiteral(" (") +
                         QString::number(fehler.Nummer) + QStringLiteral(")");
    if (m.l.MeldungenSammeln) {
        m.l.GesammelteMeldungen.append(text);
        return;
    }
    m.d.oberflaeche->meldung(QStringLiteral("Programmfehler"), text, 0x10);
    if (m.s.Debug)
        DebugLog(m, text);
}

void GesammelteMeldungenZeigen(Modul& m) {
    // Shown now: the link's open has just written its own state to the message line.
    if (!m.l.StartHinweise.isEmpty())
        m.ansicht->hinweisZeigen(m.l.StartHinweise.join(QStringLiteral(" – ")));
    m.l.MeldungenSammeln = false;
    const QStringList meldungen = std::exchange(m.l.GesammelteMeldungen, {});
    for (const QString& text : meldungen) {
        m.d.oberflaeche->meldung(QStringLiteral("Programmfehler"), text, 0x10);
        if (m.s.Debug)
            DebugLog(m, text);
    }
}

} // namespace ostra
