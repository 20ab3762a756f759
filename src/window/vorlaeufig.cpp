// Placeholders until the real procedures land; each is removed with its replacement.
#include "startup/prozeduren.h"

namespace ostra {
void Formular_Aufbau(Modul&, double) {}
void frm1_Option1_Click(Modul&) {}
void frm1_Option2_Click(Modul&) {}
void frm1_Option3_Click(Modul&) {}
void frm1_Option4_Click(Modul&) {}
void frm1_Combo1_Click(Modul&) {}
int TrayIcon_Add(Modul&, quintptr, int, const QIcon&, const QString&) { return 0; }
int TrayIcon_Delete(Modul&, quintptr, int) { return 0; }
void frm1_cmd2_Click(Modul&) {}
void frm2_cmd1_Click(Modul&) {}
void DebugLog(Modul&, const QString&) {}
} // namespace ostra
