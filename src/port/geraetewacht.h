// Notice when a device or its name may have come back, without polling.
//
// While the link waits to be opened again, the link owner asks to be told of any change in
// a few directories: the one that holds the port's name (dosdevices/), /dev, and /dev/pts
// for a pseudo-terminal. A change is only a hint: the owner then tries the open, which says
// whether the device is there. The real watch (startup/geraetewacht_linux.h) uses inotify
// on the event loop; tests hand in a double that fires on demand.
#pragma once

#include "foundation/pfad.h"

#include <functional>
#include <vector>

namespace ostra {

class IGeraetewacht {
public:
    virtual ~IGeraetewacht() = default;
    // Watches `verzeichnisse` (those that do not exist are skipped) and calls `beiAenderung`
    // from the event loop after something was created, removed, renamed or linked in one
    // of them. A second call replaces the first.
    virtual void beobachten(const std::vector<Pfad>& verzeichnisse, std::function<void()> beiAenderung) = 0;
    virtual void beenden() = 0;
};

} // namespace ostra
