#include "foundation/posix.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

struct stat Knoten(mode_t art, dev_t ablage, ino_t knoten, dev_t geraet = 0) {
    struct stat s {};
    s.st_mode = art | 0600;
    s.st_dev = ablage;
    s.st_ino = knoten;
    s.st_rdev = geraet;
    return s;
}

// Who holds a device is asked of every process's descriptors: a pseudo-terminal of the same
// number in another devpts (a container's, a sandbox's) is another terminal; a serial device
// is the same through any node that names it.
TEST(GleichesGeraet, ATerminalOfTheSameNumberInAnotherDevptsIsAnotherOne) {
    struct Fall {
        const char* was;
        struct stat a;
        struct stat b;
        bool gleich;
    };
    const dev_t pts3 = makedev(136, 3);
    const dev_t usb0 = makedev(188, 0);
    const Fall faelle[] = {
        {"the same pty", Knoten(S_IFCHR, 30, 6, pts3), Knoten(S_IFCHR, 30, 6, pts3), true},
        {"pty 3 of another devpts", Knoten(S_IFCHR, 30, 6, pts3), Knoten(S_IFCHR, 44, 6, pts3), false},
        {"pty 259 of another devpts", Knoten(S_IFCHR, 30, 6, makedev(137, 3)),
         Knoten(S_IFCHR, 44, 6, makedev(137, 3)), false},
        {"pty 1795, the last major's, of another devpts", Knoten(S_IFCHR, 30, 6, makedev(143, 3)),
         Knoten(S_IFCHR, 44, 6, makedev(143, 3)), false},
        {"major 135, no pty, through another node", Knoten(S_IFCHR, 30, 6, makedev(135, 3)),
         Knoten(S_IFCHR, 44, 6, makedev(135, 3)), true},
        {"major 144, no pty, through another node", Knoten(S_IFCHR, 30, 6, makedev(144, 3)),
         Knoten(S_IFCHR, 44, 6, makedev(144, 3)), true},
        {"another pty", Knoten(S_IFCHR, 30, 6, pts3), Knoten(S_IFCHR, 30, 7, makedev(136, 4)), false},
        {"ttyUSB0 through another node", Knoten(S_IFCHR, 5, 300, usb0), Knoten(S_IFCHR, 77, 12, usb0), true},
        {"ttyUSB0 and ttyUSB1", Knoten(S_IFCHR, 5, 300, usb0), Knoten(S_IFCHR, 5, 301, makedev(188, 1)),
         false},
        {"a file and itself", Knoten(S_IFREG, 5, 9), Knoten(S_IFREG, 5, 9), true},
        {"two files", Knoten(S_IFREG, 5, 9), Knoten(S_IFREG, 5, 10), false},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(gleichesGeraet(f.a, f.b), f.gleich) << f.was;
}

} // namespace
} // namespace ostra
