// The process ending through exit() while the module runs.
//
// Qt's X11 plugin calls exit(1) when the display connection breaks (a desktop without a
// session manager logging out, a crashed X server); other libraries may do the same. exit()
// runs no destructor of main's objects and returns to no loop, but it does run the handlers
// registered with on_exit(). The guard registers one that signs the link off first, as the
// normal end does (SI in ETX mode, DTR low, the device's own settings back), without a box and
// without touching the windows. When the display is gone, the module then ends with status 0:
// a service manager must not start it again into a display that is not there.
//
// The guard needs no global: on_exit() hands the handler a cell of its own, which the guard
// clears when the module ends normally. on_exit() cannot be undone, so the cell outlives the
// guard; the handler frees it at the very end.
#pragma once

#include "kontext/modul.h"

#include <functional>

namespace ostra {

class Ausgangswache {
public:
    // `anzeigeVerloren` tells at exit whether the display connection is gone.
    Ausgangswache(Modul& m, std::function<bool()> anzeigeVerloren);
    ~Ausgangswache();
    Ausgangswache(const Ausgangswache&) = delete;
    Ausgangswache& operator=(const Ausgangswache&) = delete;

    struct Zelle;

private:
    Zelle* zelle_;
};

// What the guard does at an exit: the link signed off and let go, quietly; `warum` goes into
// the journal.
void AmAusgangAbmelden(Modul& m, const QString& warum);

} // namespace ostra
