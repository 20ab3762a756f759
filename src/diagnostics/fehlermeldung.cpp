#include "diagnostics/diagnose.h"

#include "foundation/listenfeld.h"

namespace ostra {

// The report of a trapped failure: always the box, and with Debug on the same text in the
// log once the box is closed. No trap of its own.
void Fehlermeldung(Modul& m, const QString& kontext, const Fehler& fehler) {
    const QString text = QStringLiteral("Routine: ") + ListenFeld(1, kontext) + QStringLiteral("\r\r") +
                         QStringLiteral("Wert: ") + ListenFeld(2, kontext) + QStringLiteral("\r\r") +
                         QStringLiteral("Fehler: ") + fehler.Text + QStringLiteral(" (") +
                         QString::number(fehler.Nummer) + QStringLiteral(")");
    m.d.oberflaeche->meldung(QStringLiteral("Programmfehler"), text, 0x10);
    if (m.s.Debug)
        DebugLog(m, text);
}

} // namespace ostra
