// Start-up and the way out: the settings at start, the idle loop, the exit question, the
// answers to the session and the system, and the option controls' handlers.
//
// Modes and other numeric arguments are doubles; a mode is rounded half to even before it
// is tested, and a mode without a branch does nothing. Everything here talks to the windows
// through the module's view.
#pragma once

#include "kontext/modul.h"

#include <QString>

#include <functional>

namespace ostra {

// Hears the end of each step of the start by its name ("dateninout", "schnittstelle"): the
// benchmarks stamp them.
using Schrittmelder = std::function<void(const char* schritt)>;

void Init_Einstellungen(Modul& m);
// The idle loop, after HauptschleifeBeginnen; it ends when the exit is confirmed or the main
// window is gone, with the sign-off and Beenden mode 6.
void Hauptschleife(Modul& m);
// What the idle loop does before it waits: the filter lists (a box of theirs is held back
// until the link is open and greeted), the port's open with its ACK, then the held-back boxes.
void HauptschleifeBeginnen(Modul& m, const Schrittmelder& schritt = {});
void Beenden(Modul& m, double modus);
void frm1_Close(Modul& m, bool& abbrechen);
void frm1_cmd1_Click(Modul& m);
void frm1_QueryEndSession(Modul& m, bool& abbrechen);
// The command waiting under BEFEHLE/Senden (empty when none).
QString WartenderBefehl(Modul& m);
// The system ends the module (a signal, the machine shutting down): the link is signed off
// quietly and the idle loop ends; at a shutdown a waiting command goes out first. `warum`
// goes into the journal with the sign-off.
void StillBeenden(Modul& m, bool befehlSenden, const QString& warum);
// What could not be stored on the way out (the window position, the emptied command): with
// Debug on a log line, and a line in the journal, which outlives the window.
void AmEndeMelden(Modul& m, const QString& text);

// The option controls, with the state the control shows after the click. Each change is
// written at once, so that a crash or a power cut keeps it.
void frm1_Option1_Click(Modul& m, bool angehakt);
void frm1_Option2_Click(Modul& m, bool angehakt);
void frm1_Option3_Click(Modul& m, bool angehakt);
void frm1_Option4_Click(Modul& m, bool angehakt);
// `eintrag` is the chosen entry's text, which begins with the character's code.
void frm1_Combo1_Click(Modul& m, const QString& eintrag);

} // namespace ostra
