// Placeholder until the real parser lands.
#include "serial/port.h"

namespace ostra {
bool BuildCommDCBA(const QString&, DCB&) { return false; }
} // namespace ostra
