// The serial link as the rest of the module sees it.
//
// One owner holds the link for the whole run (serial/leitung.h implements it; main makes it
// beside the module, each test its own). Its state is its own: the handle, the open flag,
// the state shown and its reason can be read here, and changed only by the procedures that
// drive the link (Schnittstelle, the ACK button, the Reset, the two link timers) and by the
// sign-off at the end. The module reaches its owner through Modul::leitung, as it reaches
// its windows through Modul::ansicht.
#pragma once

#include "kontext/ansicht.h"

#include <QDateTime>
#include <QString>

namespace ostra {

class ILeitung {
public:
    virtual ~ILeitung() = default;

    // The handle of the open port, or -1.
    virtual int PortHandle() const = 0;
    // The port is open and configured.
    virtual bool PortOffen() const = 0;
    virtual Verbindungszustand zustand() const = 0;
    // Why the link failed, in words for a person; empty while there is no fault.
    virtual const QString& grund() const = 0;
    // Since when the link is in its state (the wall clock's date and time; invalid before
    // the first change).
    virtual QDateTime seit() const = 0;

    // The bodies of the link procedures (serial/leitung.h keeps their names): mode 1 opens,
    // mode 2 closes, any other mode does nothing.
    virtual void schnittstelle(double modus) = 0;
    virtual void ackSenden() = 0;   // the ACK button
    virtual void reset() = 0;       // the Reset button, and the daily-reset timer at 03:00
    virtual void tagesTakt() = 0;   // a tick of the daily-reset timer
    virtual void abfrageTakt() = 0; // a tick of the receive-poll timer

    // The sign-off, the one way the link ends with the module (the exit's Yes, the quiet exit,
    // a signal, the end of the idle loop, an exit() while running): the link timers off,
    // " inaktiv!", SI in ETX mode, DTR low, the close; then a handle that a failure left held
    // is let go, and no retry opens the link again. `warum` goes into the journal.
    virtual void abmelden(const QString& warum) = 0;
    // After a quiet sign-off at the session's query: when no end follows within a minute, the
    // session goes on, and so must the link.
    virtual void nachAbmeldung() = 0;
    // The ACK button is enabled exactly while the link is open and the end character is ETX.
    virtual void ackKnopfSetzen() = 0;
};

} // namespace ostra
