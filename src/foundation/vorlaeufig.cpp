// Placeholders until the real procedures land; each is removed with its replacement.
#include "startup/prozeduren.h"

namespace ostra {
QString INI_ReadWrite(Modul&, double, const QString&, const QString&, const QString& wert, const QString&) { return wert; }
QString TextLaenge(Modul&, double, double, const QString& text) { return text; }
void Init_Einstellungen(Modul&) {}
void Fehlermeldung(Modul&, const QString&, const Fehler&) {}
} // namespace ostra
