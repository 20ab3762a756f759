// The way out: the exit question, the quiet exit at shutdown and the final save.
#include "startup/prozeduren.h"

#include "foundation/zahlen.h"
#include "window/frm1.h"

namespace ostra {

namespace {

void positionSpeichern(Modul& m) {
    INI_ReadWrite(m, 2, QStringLiteral("ANZEIGE"), QStringLiteral("StartX"), Zahltext(m.s.StartX),
                  QStringLiteral("ostra_empf"));
    INI_ReadWrite(m, 2, QStringLiteral("ANZEIGE"), QStringLiteral("StartY"), Zahltext(m.s.StartY),
                  QStringLiteral("ostra_empf"));
}

void trayEntfernen(Modul& m) {
    if (m.frm1)
        TrayIcon_Delete(m, m.frm1->fensterHandle(), 1);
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
        if (m.frm1) {
            m.s.StartX = GanzeZahl(m.frm1->x() * m.d.umgebung->twipsProPixelX());
            m.s.StartY = GanzeZahl(m.frm1->y() * m.d.umgebung->twipsProPixelY());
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
        trayEntfernen(m);
        break;
    case 6:
        positionSpeichern(m);
        trayEntfernen(m);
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
