// The width of a text as the main window draws it.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

// Measures in the main window's font, or in the application's font while there is no main
// window yet.
class QtTextBreite : public ITextBreite {
public:
    double breite(const QString& text) override;
};

} // namespace ostra
