// `ostra-com status`: every module this user runs, asked through the socket of its single
// start (foundation/startort.h), without a display; for root, every user's module it can
// reach.
//
// The answers are data from another process, for root another user's: each is read with a
// time-out (2 s for every module), cut at 8 KiB, and shown line by line as plain text. A
// socket is looked for only where the module itself would make it, in a folder that is its
// user's alone, and it is asked only when a process of that user listens on it.
#pragma once

#include <ostream>

namespace ostra::com {

inline constexpr int StatusFrist = 2000;  // ms for one module's answer
inline constexpr int StatusGrenze = 8192; // bytes of one answer

// Prints what every module reachable answers; the exit status.
int statusZeigen(std::ostream& aus);

} // namespace ostra::com
