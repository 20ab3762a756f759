// Placeholders until the real procedures land; each is removed with its replacement.
#include "startup/prozeduren.h"

namespace ostra {
void Hauptschleife(Modul&) {}
void Beenden(Modul&, double) {}
void frm1_Close(Modul&, bool&) {}
void frm1_cmd1_Click(Modul&) {}
void frm1_QueryEndSession(Modul&, bool&) {}
void DatenInOut(Modul&, double, double, const QString&, const QString&) {}
} // namespace ostra
