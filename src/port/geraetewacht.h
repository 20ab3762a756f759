// The kernel's word on the link, without polling.
//
// Two watches, both answered from the event loop:
// - The names on the link's way (port/wachweg.h): the COM name, each link on the way and the
//   device's own name, each in its folder. While the link is down, a change there may bring
//   the device back (it appears, its rights change, its holder closes it); while it is up, it
//   may have pointed the name elsewhere. Changes of other names in the same folders (another
//   program's pty, another adapter) are no news and call nothing.
// - The held device: a descriptor from the port that becomes readable when the device hangs
//   up or fails.
// A call is only a hint: the owner then looks (tries the open, or asks the port whether the
// link still stands). The real watch (startup/geraetewacht_linux.h) uses inotify and a
// socket notifier on the event loop; tests hand in a double that fires on demand.
#pragma once

#include "port/wachweg.h"

#include <functional>

namespace ostra {

class IGeraetewacht {
public:
    virtual ~IGeraetewacht() = default;
    // Watches the names of `weg` and calls `beiAenderung` after one of them was created,
    // removed, renamed, given other rights or closed by a program, or a folder on the way went.
    // What happened before the call is no news, and a second call replaces the first. False
    // when a folder could not be watched (the rest is watched all the same).
    virtual bool beobachten(const Wachweg& weg, std::function<void()> beiAenderung) = 0;
    virtual void beenden() = 0;
    // Calls `beiVerlust` once when `melder` becomes readable. The descriptor stays the port's;
    // the watch lets go of it at verbindungBeenden(), which must come before its close. False
    // when it cannot be watched.
    virtual bool verbindungBeobachten(int melder, std::function<void()> beiVerlust) = 0;
    virtual void verbindungBeenden() = 0;
};

} // namespace ostra
