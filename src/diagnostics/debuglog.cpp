#include "diagnostics/diagnose.h"

#include "foundation/ansi.h"
#include "foundation/datumzeit.h"

#include <cstdio>

namespace ostra {

namespace {

QString LogZeile(Modul& m, const QString& text) {
    return DatumText(m.d.uhr->heute()) + QStringLiteral(" ") + ZeitText(m.d.uhr->jetzt()) +
           QStringLiteral("  ") + text;
}

} // namespace

void JournalZeile(Modul& m, const QString& text, Journalstufe stufe) {
    if (m.d.journal) {
        m.d.journal->eintragen(text, stufe);
        return;
    }
    std::fprintf(stderr, "ostra-empfang: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The window entry comes first, so a line that cannot reach the file still stands in the
// list. A failure of the file is no error report (the report logs through here itself, so it
// would only go round in a circle): its reason shows once as a line of the list, and the
// first one is kept for the journal at the exit.
void DebugLog(Modul& m, const QString& text) {
    // The clock is asked once: the list and the file show the same moment, also at midnight.
    const QString eintrag = LogZeile(m, text);
    m.ansicht->logZeile(eintrag);
    const QByteArray zeile = nachAnsi(eintrag + QStringLiteral("\r\n"));
    QString grund;
    const auto fehler = Versuch([&] {
        const Pfad datei = m.d.dateien->finden(m.s.EmpfangsPfad, "debug.geb");
        if (!m.d.dateien->anhaengen(datei, zeile)) {
            grund = m.d.dateien->letzterFehler();
            if (grund.isEmpty())
                grund = datei.anzeige() + QStringLiteral(": nicht geschrieben");
        }
    });
    if (fehler)
        grund = fehler->Text;
    if (grund.isEmpty() || !m.l.LogFehler.isEmpty())
        return;
    m.l.LogFehler = grund;
    m.ansicht->logZeile(LogZeile(m, QStringLiteral("Log-Datei nicht geschrieben: ") + grund));
}

void DebugLogBeginnen(Modul& m) {
    const Pfad datei = m.d.dateien->finden(m.s.EmpfangsPfad, "debug.geb");
    if (m.l.OrdnerMitbenutzt)
        DebugLog(m, QStringLiteral("Debug-Log eines anderen laufenden Empfangsmoduls nicht gelöscht, "
                                   "die Zeilen dieses Laufs folgen: ") +
                        datei.anzeige());
    else
        m.d.dateien->loeschen(datei);
    for (const QString& hinweis : m.l.StartHinweise)
        DebugLog(m, hinweis);
}

void DebugHinweis(Modul& m, const QString& text) {
    m.ansicht->logZeile(LogZeile(m, text));
}

} // namespace ostra
