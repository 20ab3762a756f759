// The module's procedures and event handlers, by subsystem.
//
// Modes and other numeric arguments are doubles; a mode is rounded half to even before it
// is tested, and a mode without a branch does nothing.
#pragma once

#include "diagnostics/fehler.h"
#include "startup/modul.h"

#include <QIcon>
#include <QString>

namespace ostra {

// foundation/
QString ListenFeld(double feldNummer, const QString& liste);
QString INI_ReadWrite(Modul& m, double modus, const QString& sektion, const QString& schluessel,
                      const QString& wert, const QString& datei);
QString TextLaenge(Modul& m, double modus, double breite, const QString& text);

// startup/
void Init_Einstellungen(Modul& m);
void Hauptschleife(Modul& m);
void Beenden(Modul& m, double modus);
void frm1_Close(Modul& m, bool& abbrechen);
void frm1_cmd1_Click(Modul& m);
void frm1_QueryEndSession(Modul& m, bool& abbrechen);
// The command waiting under BEFEHLE/Senden (empty when none).
QString WartenderBefehl(Modul& m);
// The system ends the module (a signal, the machine shutting down): the link is signed off
// quietly and the idle loop ends; at a shutdown a waiting command goes out first.
void StillBeenden(Modul& m, bool befehlSenden);

// serial/
void Schnittstelle(Modul& m, double modus);
void frm1_cmd3_Click(Modul& m);
void frm1_cmd4_Click(Modul& m);
void frm1_Timer1_Timer(Modul& m);
void frm1_Timer2_Timer(Modul& m);
// `geschrieben`, when given, receives the count of bytes the port took.
bool BefelSenden(Modul& m, const QString& befehl, int* geschrieben = nullptr);
void frm1_cmd5_Click(Modul& m);

// window/
void Formular_Aufbau(Modul& m, double modus);
void frm1_Option1_Click(Modul& m);
void frm1_Option2_Click(Modul& m);
void frm1_Option3_Click(Modul& m);
void frm1_Option4_Click(Modul& m);
void frm1_Combo1_Click(Modul& m);
int TrayIcon_Add(Modul& m, quintptr fenster, int nummer, const QIcon& icon, const QString& tipp);
int TrayIcon_Delete(Modul& m, quintptr fenster, int nummer);
void frm1_cmd2_Click(Modul& m);
void frm2_cmd1_Click(Modul& m);

// diagnostics/
void DebugLog(Modul& m, const QString& text);
void Fehlermeldung(Modul& m, const QString& kontext, const Fehler& fehler);
void DatenInOut(Modul& m, double modus, double zahl, const QString& text1, const QString& text2);

} // namespace ostra
