// The names on the way to a device, for a watch that hears of nothing else.
//
// A COM name leads through a few names to its device: dosdevices/com1, a /dev/serial/by-id
// link, ../../ttyUSB0, the node /dev/ttyUSB0. Only a change of one of those names can bring
// the device back, take it away or point the name elsewhere; the rest of /dev (every pty
// another program opens, every disk) is no news. So the way is walked once, as the kernel
// walks it, and each name on it is kept with the folder that holds it; where a name is
// missing, the way ends there, in the nearest folder that exists (/dev/serial/by-id vanishes
// with the last adapter: then /dev/serial, or /dev, and the name of the folder that is gone).
//
// Each point also carries what the entry is now (its inode, type, rights, owner and the time
// of its last change), so that two walks tell whether anything on the way changed between
// them, a change of rights included.
#pragma once

#include "foundation/pfad.h"

#include <QByteArray>

#include <vector>

namespace ostra {

struct Wachpunkt {
    Pfad ordner;           // the folder that holds the name
    QByteArray name;       // the name in it
    bool ohneFall = false; // any spelling of the name counts (DOSDEVICES/COM1 as Windows spells it)
    QByteArray merkmal;    // what the entry is now; empty while it is missing
    // The node the way ends at, there now: it can be watched itself, without its folder
    // (/dev/pts, where every terminal of the machine comes and goes).
    bool knoten = false;
    friend bool operator==(const Wachpunkt&, const Wachpunkt&) = default;
};

using Wachweg = std::vector<Wachpunkt>;

// The names on the way from `pfad` (absolute) to what it leads to: every symbolic link on it
// and the node it ends at; where a component is missing, that name in the last folder that
// exists, and no further. Links are followed at most 40 deep, as the kernel does.
Wachweg wegVerfolgen(const Pfad& pfad);

// The way without the node it ends at: what can change while the node is held, whose own loss
// its descriptor tells (a hang-up), while its folder (/dev/pts) is the busiest of all.
Wachweg ohneKnoten(Wachweg weg);

} // namespace ostra
