// Rates without a B-constant, through the kernel's termios2 (BOTHER).
//
// termios2 and <termios.h> cannot share a translation unit, so these live apart and speak
// in plain integers. Whether a rate is taken is the driver's decision: a USB adapter takes
// most, a 16550 only what its divisor can make.
#pragma once

#include <cstdint>
#include <optional>

namespace ostra::abbild {

// Sets input and output to `rate`; false (errno set) when the driver refuses.
bool sonderRateSetzen(int fd, uint32_t rate);

// The output rate the device reports, whatever way it was set.
std::optional<uint32_t> rateLesen(int fd);

} // namespace ostra::abbild
