// Rules of the main window's controls that more than one place applies.
#pragma once

#include "startup/modul.h"

namespace ostra {

// The ACK button can send only over an open link, and only the ETX protocol (end
// character 3) knows the acknowledgement: enabled exactly when both hold. Called wherever
// either changes (the link opening and closing, the end-character list).
void AckKnopfSetzen(Modul& m);

} // namespace ostra
