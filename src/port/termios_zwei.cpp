#include "port/termios_zwei.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace ostra::abbild {

bool sonderRateSetzen(int fd, uint32_t rate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &t) != 0)
        return false;
    // Some drivers round to the nearest rate they can make; one they cannot come near they
    // answer with a B-constant or a rate far away. Read back and judge within 2 %.
    struct termios2 zurueck {};
    if (ioctl(fd, TCGETS2, &zurueck) != 0)
        return false;
    const uint64_t ist = zurueck.c_ospeed;
    const uint64_t soll = rate;
    if (ist * 50 < soll * 49 || ist * 50 > soll * 51) {
        errno = EINVAL;
        return false;
    }
    return true;
}

std::optional<uint32_t> rateLesen(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return std::nullopt;
    return t.c_ospeed;
}

} // namespace ostra::abbild
