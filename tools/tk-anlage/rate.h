// The line's rate as the kernel holds it, also for rates without a B-constant. termios2
// and <termios.h> cannot share a translation unit, hence this file of its own.
#pragma once

namespace tk {

bool rateLesen(int fd, unsigned long& rate);

} // namespace tk
