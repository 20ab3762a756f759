// Placeholders until the real procedures land; each is removed with its replacement.
#include "startup/prozeduren.h"

namespace ostra {
void Schnittstelle(Modul&, double) {}
void frm1_cmd3_Click(Modul&) {}
void frm1_cmd4_Click(Modul&) {}
void frm1_Timer1_Timer(Modul&) {}
void frm1_Timer2_Timer(Modul&) {}
bool BefelSenden(Modul&, const QString&) { return true; }
void frm1_cmd5_Click(Modul&) {}
} // namespace ostra
