/*
 * Reads a terminal's output speed as a number from termios2; failure leaves rate unchanged.
 */
#include "rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tk {

bool rateLesen(int fd, unsigned long& rate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    rate = t.c_ospeed;
    return true;
}

} // namespace tk
