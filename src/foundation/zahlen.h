// Numbers in texts, the way every setting and mode of the module is read.
#pragma once

#include <QString>

namespace ostra {

// Numeric value of a text: leading blanks, an optional sign, digits and an optional
// decimal point with digits; reading stops at the first other character. A text that does
// not begin with a number is 0 ("12-20" is 12, "abc" is 0).
double Zahlenwert(const QString& text);

// Whole number: rounded to the nearest, an exact half to the even neighbour (10.5 -> 10,
// 11.5 -> 12). Values beyond the 32-bit range are held at its ends; NaN is 0.
int GanzeZahl(double wert);

// GanzeZahl(Zahlenwert(text)).
int GanzeZahlAus(const QString& text);

// A flag read from a file: true when the numeric value is not 0.
bool Flagge(const QString& text);

// A mode argument, rounded as a whole number.
inline int Modus(double modus) {
    return GanzeZahl(modus);
}

// A number as text: decimal, "-" when negative, no leading blank or zeros ("1", "-5",
// "0.5").
QString Zahltext(double wert);

// A truth value as the system writes it: "-1" or "0".
inline QString Wahrheitstext(bool wert) {
    return wert ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace ostra
