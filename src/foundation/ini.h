// One key of one settings file in the customer directory, over the file service.
#pragma once

#include "foundation/dienste.h"

#include <QString>

namespace ostra {

// The customer's serial setting, which the module and ostra-com read alike: [SERIELL]
// ComDaten of kunde.ini, and the value where there is none (COM1 at 9600 baud).
namespace comdaten {
inline constexpr char Datei[] = "kunde";
inline constexpr char Sektion[] = "SERIELL";
inline constexpr char Schluessel[] = "ComDaten";
inline constexpr char Vorgabe[] = "|1|9600|n,8,1|";
} // namespace comdaten

// Reads (mode 1) or writes (mode 2) `schluessel` in `sektion` of <kundenPfad><datei>.ini,
// the file found as a Windows installation names it (IDateisystem::finden: KUNDE.INI).
// Nothing is kept between calls: every read asks the file, every write replaces it at once.
// A file that cannot be read gives the default; the customer directory is never created. A
// write that cannot be done is lost for the file; `schreibFehler`, when given, receives why
// (empty after a write that went through, and after a read). Any other mode does nothing and
// gives "". A failure the file service raises goes to the caller: the module's trapped form
// (diagnostics/diagnose.h) reports it.
QString INI_ReadWrite(IDateisystem& dateien, const Pfad& kundenPfad, double modus, const QString& sektion,
                      const QString& schluessel, const QString& wert, const QString& datei,
                      QString* schreibFehler = nullptr);

} // namespace ostra
