// Fitting a path into a label of a given width.
#pragma once

#include "foundation/dienste.h"

#include <QString>

namespace ostra {

// Shortens a path for a label of `breite` pixels (mode 1; any other mode gives the text as
// it is): directory names after the first "/" give way to "..", one per pass, until the
// text is narrower than the limit or only the head, the dots and the last element are left.
// `mass` measures the text as the window draws it.
QString TextLaenge(ITextBreite& mass, double modus, double breite, const QString& text);

} // namespace ostra
