// The program's directory and the primary screen.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

// Without a screen (a display that went away) the values of an ordinary one stand in:
// 1024 pixels wide at 96 dots per inch.
class QtUmgebung : public IUmgebung {
public:
    Pfad programmVerzeichnis() override;
    int bildschirmBreite() override;
    double twipsProPixelX() override;
    double twipsProPixelY() override;
};

// Whether the connection to the display is gone: on X11 the connection carries an error; the
// Wayland plugin has no such question and ends the process only when its display is gone.
bool AnzeigeVerbindungVerloren();

} // namespace ostra
