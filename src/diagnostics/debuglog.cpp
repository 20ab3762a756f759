#include "diagnostics/diagnose.h"

#include "foundation/ansi.h"
#include "foundation/datumzeit.h"

namespace ostra {

namespace {

QString LogZeile(Modul& m, const QString& text) {
    return DatumText(m.d.uhr->heute()) + QStringLiteral(" ") + ZeitText(m.d.uhr->jetzt()) +
           QStringLiteral("  ") + text;
}

} // namespace

// The window entry comes first, so a line that cannot reach the file still stands in the
// list. A failure of the file is swallowed: the error report logs through here itself, so
// reporting it would only go round in a circle.
void DebugLog(Modul& m, const QString& text) {
    m.ansicht->logZeile(LogZeile(m, text));
    const QByteArray zeile = nachAnsi(LogZeile(m, text) + QStringLiteral("\r\n"));
    const QString datei = m.s.EmpfangsPfad + QStringLiteral("debug.geb");
    (void)Versuch([&] { m.d.dateien->anhaengen(datei, zeile); });
}

} // namespace ostra
