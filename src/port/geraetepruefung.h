// Which devices the module opens as a serial port.
//
// `dosdevices/comN` may be any member's link and may name anything. Opening a device can
// already act on it (a watchdog starts counting, a tape rewinds), so the device behind the
// name is looked at before it is opened: only terminals are opened, that is character devices
// of the tty class (as sysfs files them: /sys/dev/char/MAJ:MIN/subsystem names "tty") and
// pseudo-terminals (/dev/pts/N, majors 136 to 143). The controlling terminal /dev/tty and the
// pseudo-terminal multiplexer /dev/ptmx are no fixed line and are refused too.
#pragma once

#include "foundation/pfad.h"
#include "foundation/posix.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ostra {

struct Geraetebefund {
    bool terminal = false;
    QString grund;    // why not, for the tool tip and the debug log; empty for a terminal
    dev_t geraet = 0; // st_rdev
    dev_t ablage = 0; // st_dev and st_ino of the device node
    ino_t knoten = 0;
};

// Looks at `pfad` (links followed) without opening the device. `sysWurzel` is where sysfs
// is mounted; tests hand in a tree of their own.
Geraetebefund geraetPruefen(const Pfad& pfad, const QByteArray& sysWurzel = "/sys");

// After an open: the descriptor is still the node that was looked at (same st_dev, st_ino
// and device number, a character device). Else `grund` says why.
bool nochDasselbeGeraet(int fd, const Geraetebefund& befund, QString& grund);

// Looks and opens in one without a window in between: the node is taken with O_PATH (which
// opens no device), looked at through that descriptor and only then opened for real through
// /proc/self/fd, so the node opened is the node looked at. `flags` as for open(2) (O_CLOEXEC
// is added). Returns no descriptor and the reason when the device is no terminal or the open
// fails; errno is then ENODEV for a refused device.
Deskriptor terminalOeffnen(const Pfad& pfad, int flags, QString& grund, const QByteArray& sysWurzel = "/sys");

} // namespace ostra
