// Command lines to the telephone system: the stored command and the test line.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "foundation/ansi.h"
#include "foundation/datumzeit.h"
#include "foundation/listenfeld.h"
#include "port/port.h"

namespace ostra {

// The result is true whenever nothing in the trapped block failed by exception; a write that took
// fewer bytes than asked still returns true and shows only in the count.
bool BefelSenden(Modul& m, const QString& befehl, int* geschrieben) {
    int anzahl = 0;
    const auto fehler = Versuch([&] {
        m.v.BefehlsText = ListenFeld(1, befehl);
        const QString anzeige =
            TextLaenge(m, 1, 100,
                       QStringLiteral("Sende (") + QString::number(m.v.BefehlsText.size()) +
                           QStringLiteral("): ") + m.v.BefehlsText);
        // Shown before CR LF is appended, so the panel counts the bare command while the debug log
        // below counts two more: for "ABC", 3 here and 5 there.
        m.ansicht->panelSetzen(4, anzeige);
        m.v.BefehlsText += QStringLiteral("\r\n");
        const QByteArray zeile = nachAnsi(m.v.BefehlsText);
        // The length is that of the encoded bytes, not of the QString.
        anzahl = m.d.seriell->WriteFile(m.leitung->PortHandle(), zeile, static_cast<int>(zeile.size())).anzahl;
        if (m.s.Debug)
            DebugLog(m, QStringLiteral("Sende Befehl (") + QString::number(m.v.BefehlsText.size()) +
                            QStringLiteral("): ") + m.v.BefehlsText + QStringLiteral("    Ergbnis: ") +
                            QString::number(anzahl));
    });
    // Set on the failure path too: 0 when the trap was sprung before the write returned.
    if (geschrieben)
        *geschrieben = anzahl;
    if (fehler) {
        Fehlermeldung(m, Kontext(QStringLiteral("BefelSenden"), befehl), *fehler);
        return false;
    }
    return true;
}

// Unlike BefelSenden this has no trap of its own, so an exception reaches the caller, and it
// leaves BefehlsText and the panel untouched.
void frm1_cmd5_Click(Modul& m) {
    const QString zeile = DatumText(m.d.uhr->heute()) + QStringLiteral(", ") + ZeitText(m.d.uhr->jetzt()) +
                          QStringLiteral(" Test Befehl\r\n");
    const QByteArray bytes = nachAnsi(zeile);
    const int anzahl =
        m.d.seriell->WriteFile(m.leitung->PortHandle(), bytes, static_cast<int>(bytes.size())).anzahl;
    if (m.s.Debug)
        DebugLog(m, QStringLiteral("Befehl gesendet: ") + zeile + QStringLiteral("    ") +
                        QString::number(zeile.size()) + QStringLiteral(" Zeichen     Ergebnis: ") +
                        QString::number(anzahl));
}

} // namespace ostra
