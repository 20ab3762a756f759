// For the bare comparison program only: the main window's value labels as plain labels, so
// that the window's description builds without any of the module's code.
#pragma once

#include "window/beschriftung.h"

namespace ostra {
class Wertanzeige : public Beschriftung {
public:
    using Beschriftung::Beschriftung;
};
} // namespace ostra
