// The way out: the exit question, the quiet exit at shutdown and the final save.
#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "foundation/zahlen.h"
#include "kontext/leitung.h"

#include <utility>

namespace ostra {

void AmEndeMelden(Modul& m, const QString& text) {
    if (m.s.Debug)
        DebugLog(m, text);
    JournalZeile(m, text);
}

namespace {

// The window is about to go: what could not be stored is told in the log and the journal.
void positionSpeichern(Modul& m) {
    for (const auto& [schluessel, wert] :
         {std::pair{QStringLiteral("StartX"), m.s.StartX}, std::pair{QStringLiteral("StartY"), m.s.StartY}}) {
        INI_ReadWrite(m, 2, QStringLiteral("ANZEIGE"), schluessel, Zahltext(wert),
                      QStringLiteral("ostra_empf"));
        if (!m.l.Schreibfehler.isEmpty())
            AmEndeMelden(m, QStringLiteral("Fensterposition (%1) nicht gespeichert: %2")
                                .arg(schluessel, m.l.Schreibfehler));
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
            m.leitung->abmelden(QStringLiteral("Programmende bestätigt"));
            m.l.ProgrammEnde = true;
        }
        break;
    }
    case 5:
        m.leitung->abmelden(QStringLiteral("Abmeldung der Sitzung"));
        positionSpeichern(m);
        m.ansicht->trayEntfernen();
        break;
    case 6:
        positionSpeichern(m);
        m.ansicht->trayEntfernen();
        // The last step of every run: a log that lost lines says so where it outlives the run.
        if (!m.l.LogFehler.isEmpty())
            JournalZeile(m, QStringLiteral("Debug-Log unvollständig: ") + m.l.LogFehler);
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
