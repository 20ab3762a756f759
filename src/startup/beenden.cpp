// The way out: the exit question, the quiet exit at shutdown and the final save.
#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "foundation/zahlen.h"
#include "serial/leitung.h"

namespace ostra {

namespace {

void positionSpeichern(Modul& m) {
    INI_ReadWrite(m, 2, QStringLiteral("ANZEIGE"), QStringLiteral("StartX"), Zahltext(m.s.StartX),
                  QStringLiteral("ostra_empf"));
    INI_ReadWrite(m, 2, QStringLiteral("ANZEIGE"), QStringLiteral("StartY"), Zahltext(m.s.StartY),
                  QStringLiteral("ostra_empf"));
}

void portSchliessen(Modul& m) {
    if (m.v.PortOffen) {
        Schnittstelle(m, 2);
        m.v.PortOffen = false;
    }
}

} // namespace

void Beenden(Modul& m, double modus) {
    switch (Modus(modus)) {
    case 1: {
        const int antwort = m.d.oberflaeche->meldung(
            QStringLiteral("Sicherheitsabfrage"),
            QStringLiteral("Wollen Sie das Empfangsmodul beenden?\r\rWarnung: Sie empfangen dann keine "
                           "Gebühren\rmehr von Ihrer Telefonanlage!"),
            0x114);
        // Only a window a person has moved changes the stored position.
        const auto ort = m.ansicht->fensterPosition();
        if (ort && m.ansicht->fensterVerschoben()) {
            m.s.StartX = GanzeZahl(ort->x() * m.d.umgebung->twipsProPixelX());
            m.s.StartY = GanzeZahl(ort->y() * m.d.umgebung->twipsProPixelY());
        }
        if (antwort == AntwortJa) {
            portSchliessen(m);
            m.l.ProgrammEnde = true;
        }
        break;
    }
    case 5:
        portSchliessen(m);
        positionSpeichern(m);
        m.ansicht->trayEntfernen();
        break;
    case 6:
        positionSpeichern(m);
        m.ansicht->trayEntfernen();
        break;
    default:
        break;
    }
}

void frm1_Close(Modul& m, bool& abbrechen) {
    Beenden(m, 1);
    // A No keeps the module running with its link; only a Yes lets the window go.
    if (!m.l.ProgrammEnde)
        abbrechen = true;
}

void frm1_cmd1_Click(Modul& m) {
    Beenden(m, 1);
}

} // namespace ostra
