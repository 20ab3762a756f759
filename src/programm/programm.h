// The top of the house: the program as it starts, for main() and for the benchmarks alike.
//
// How it works:
// - Verdrahtung builds the real services, the context, the link owner, the windows as the
//   context's view and the watch of an exit() from outside, and wires them. It is the one
//   place where the module is put together: main() and every benchmark build it this way,
//   and a benchmark that needs a service of its own puts it into the context's Dienste
//   afterwards.
// - Programm is main(): the command line, the single start, the display, the application
//   object, the wiring, then the steps of the start in their order, then the idle loop. A
//   Schrittmelder hears the end of each step by name; with `bisZumAck` the program ends
//   after the port's open and its ACK, signing the link off as at any end (the benchmark of
//   the start's steps runs exactly the module's start this way).
// Only this floor includes every floor below it; nothing below includes it.
#pragma once

#include "foundation/dateisystem_posix.h"
#include "foundation/journal_syslog.h"
#include "port/netzport_linux.h"
#include "port/port_linux.h"
#include "serial/leitung.h"
#include "startup/ausgang_linux.h"
#include "startup/geraetewacht_linux.h"
#include "startup/sammelmelder_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "startup/wecker_qt.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

namespace ostra {

// The module put together; needs the application object. The members are built in the order
// they are listed and go in the reverse order: the windows before the link owner, the link
// owner before the context, the context before its services.
class Verdrahtung {
public:
    Verdrahtung();
    Verdrahtung(const Verdrahtung&) = delete;
    Verdrahtung& operator=(const Verdrahtung&) = delete;

    // The descriptors the event loop waits on for the module's own services (the device
    // watch, the signal pipe, the single-start socket); it goes after the services here.
    Sammelmelder sammel;
    LinuxUhr uhr;
    QtOberflaeche oberflaeche;
    PosixDateisystem dateien;
    QtAnzeiger anzeiger;
    QtTextBreite textBreite;
    QtUmgebung umgebung;
    LinuxPort port;
    NetzPort netz;
    ComFunktionen seriell;
    QtWecker wecker;
    InotifyGeraetewacht wacht;
    SyslogJournal journal;
    Modul m;
    Leitung leitung;
    Fenster fenster;
    Ausgangswache ausgang;
};

// The module's program; returns main()'s status.
int Programm(int argc, char** argv, const Schrittmelder& schritt = {}, bool bisZumAck = false);

} // namespace ostra
