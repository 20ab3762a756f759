// Fields of the "|"-separated lists that settings and definitions are written in.
#pragma once

#include <QString>

namespace ostra {

// Field n of a "|"-separated list. The delimiters are counted in an 8-bit counter, as the
// lists always have been: a field number of 256 or more never matches. A last field that
// is not closed by "|" is returned up to the end of the text.
QString ListenFeld(double feldNummer, const QString& liste);

} // namespace ostra
