/*
 * Turns setting texts into numbers and numbers into text. Whole numbers and flags go through
 * Zahlenwert, so they accept the same prefix of a text.
 */
#include "foundation/zahlen.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ostra {

double Zahlenwert(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    std::string zahl;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        zahl += static_cast<char>(text[i++].unicode());
    bool ziffern = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        zahl += static_cast<char>(text[i++].unicode());
        ziffern = true;
    }
    if (i < n && text[i] == u'.') {
        std::string bruch;
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            bruch += static_cast<char>(text[i++].unicode());
        // A point without digits behind it is dropped: "5." is 5, ".5" is 0.5, and "." or "-"
        // alone has no digits and gives 0.
        if (!bruch.empty()) {
            zahl += '.';
            zahl += bruch;
            ziffern = true;
        }
    }
    if (!ziffern)
        return 0.0;
    // Only digits, sign and point reach strtod, so the C locale's point is the one meant.
    return std::strtod(zahl.c_str(), nullptr);
}

int GanzeZahl(double wert) {
    if (std::isnan(wert))
        return 0;
    const double gerundet = std::nearbyint(wert); // the default rounding is half to even
    // The limits are tested before the cast, since converting a double outside the range of int is
    // undefined.
    if (gerundet >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (gerundet <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(gerundet);
}

int GanzeZahlAus(const QString& text) {
    return GanzeZahl(Zahlenwert(text));
}

bool Flagge(const QString& text) {
    return Zahlenwert(text) != 0.0;
}

QString Zahltext(double wert) {
    // The integer route also writes -0.0 as "0". The finite and size tests keep NaN, infinities
    // and huge values away from the cast; from 1e15 on, whole numbers get an exponent.
    if (std::isfinite(wert) && wert == std::trunc(wert) && std::fabs(wert) < 1e15)
        return QString::number(static_cast<long long>(wert));
    return QString::number(wert, 'g', 15);
}

} // namespace ostra
