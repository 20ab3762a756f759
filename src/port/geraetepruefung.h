// Which devices the module opens as a serial port: the one rule, for the module's open and
// for ostra-com alike.
//
// `dosdevices/comN` may be any member's link and may name anything. Opening a device can
// already act on it (a watchdog starts counting, a tape rewinds), so the device behind the
// name is looked at before it is opened. What may be opened is a terminal that can be the
// line to a telephone system:
// - a character device of the tty class (as sysfs files it: /sys/dev/char/MAJ:MIN/subsystem
//   names "tty"): a UART, a USB adapter, the tty of a serial server's driver, rfcomm, gadget
//   serial;
// - or a pseudo-terminal (/dev/pts/N; pseudoTerminal() in foundation/posix.h) of the running
//   user's own, or one given to the group dialout (a bridge's); another user's is a terminal
//   someone works in;
// - but never a terminal that is no fixed line: the controlling terminal /dev/tty, the
//   multiplexer /dev/ptmx, the system console /dev/console or a virtual terminal
//   (/dev/tty0 ... /dev/tty63), which are the screen and keyboard of the machine; nor the
//   line the kernel writes its console to (/sys/class/tty/console/active: ttyS0 on many
//   industrial PCs, which is where a missing comN falls back to).
// Hints of the listing (a ttyS without a UART behind it, a group the user lacks) are no part
// of the rule: a driver that files no device in sysfs still opens.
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
    int fehler = 0;   // errno when the path could not be looked at (then `grund` is its text)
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
