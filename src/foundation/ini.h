// One key of one settings file in the customer directory, over the file service.
#pragma once

#include "foundation/dienste.h"

#include <QString>

namespace ostra {

// The largest settings file read: a larger one counts as unreadable (its keys give their
// defaults, and it is never written over), so that a file of gigabytes costs neither memory
// nor time, nor a copy of itself at the next write.
inline constexpr qint64 IniGrenze = qint64(1) << 20;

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
// Nothing is kept between calls: every read asks the file, every write changes it at once
// (under the file's lock, and only where the value is not there already). A file that
// cannot be read gives the default; the customer directory is never created. `fehler`, when
// given, receives why a read found a file it could not read, or why a write did not go
// through (lost for the file); it is empty otherwise. Any other mode does nothing and gives
// "". A failure the file service raises goes to the caller: the module's trapped form
// (diagnostics/diagnose.h) reports it.
QString INI_ReadWrite(IDateisystem& dateien, const Pfad& kundenPfad, double modus, const QString& sektion,
                      const QString& schluessel, const QString& wert, const QString& datei,
                      QString* fehler = nullptr);

} // namespace ostra
