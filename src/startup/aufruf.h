// The module's answer to --version and --help.
//
// It runs first in main(), before any Qt object exists, so that it needs no display and
// touches none: over SSH, in a script, on a machine without a desktop. Every other argument
// (Qt's own, such as -platform or the session manager's -session) is left to Qt as before.
#pragma once

#include <optional>

namespace ostra {

// With --version or --help (also -h) among the arguments: prints the answer to stdout and
// returns the exit status (0, or 1 when stdout could not take it). Otherwise nothing: the
// module starts as it always does.
std::optional<int> AufrufBeantworten(int argc, const char* const* argv);

} // namespace ostra
