// The numeric reading of texts and the rounding to whole numbers.
//
// Zahlenwert is checked against the number the standard library's own converter gives for
// the longest prefix that has the shape "blanks, sign, digits, point, digits"; GanzeZahl
// against a rounding written out by hand; both for every text and every double (the
// second part's first eight bytes, taken as the bits of a double: NaN, infinities,
// denormals included).
//
// Input: <text as Windows-1252 bytes> 0x1F <eight bytes of a double>
#include "foundation/zahlen.h"
#include "foundation/ansi.h"
#include "teile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace ostra;

namespace {

// The prefix that counts, as ASCII, sign included; empty when the text holds no number.
std::string zahlTeil(const QString& text) {
    const std::u16string s = text.toStdU16String();
    size_t i = s.find_first_not_of(u" \t");
    if (i == std::u16string::npos)
        return {};
    std::string z;
    if (s[i] == u'-' || s[i] == u'+')
        z += static_cast<char>(s[i++]);
    const size_t ganz = s.find_first_not_of(u"0123456789", i);
    const size_t ganzEnde = ganz == std::u16string::npos ? s.size() : ganz;
    for (size_t k = i; k < ganzEnde; ++k)
        z += static_cast<char>(s[k]);
    bool ziffern = ganzEnde > i;
    if (ganzEnde < s.size() && s[ganzEnde] == u'.') {
        const size_t bruch = s.find_first_not_of(u"0123456789", ganzEnde + 1);
        const size_t bruchEnde = bruch == std::u16string::npos ? s.size() : bruch;
        if (bruchEnde > ganzEnde + 1) {
            z += '.';
            for (size_t k = ganzEnde + 1; k < bruchEnde; ++k)
                z += static_cast<char>(s[k]);
            ziffern = true;
        }
    }
    return ziffern ? z : std::string();
}

// Half to even, by hand, held at the ends of the 32-bit range.
int gerundet(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int>::min();
    const double unten = std::floor(x);
    const double rest = x - unten;
    double r = unten;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(unten, 2.0) != 0.0))
        r = unten + 1;
    if (r >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

bool gleich(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto t = fuzz::teile(daten, groesse, 2);
    const QString text = ausAnsi(t[0]);
    const double wert = Zahlenwert(text);
    FUZZ_PRUEFEN(!std::isnan(wert), fuzz::sichtbar(text));

    const std::string teil = zahlTeil(text);
    if (teil.empty()) {
        FUZZ_PRUEFEN(wert == 0.0, fuzz::sichtbar(text));
    } else {
        const bool minus = teil[0] == '-';
        const size_t ab = (teil[0] == '-' || teil[0] == '+') ? 1 : 0;
        double soll = 0;
        const auto [ende, fehler] = std::from_chars(teil.data() + ab, teil.data() + teil.size(), soll);
        FUZZ_PRUEFEN(ende == teil.data() + teil.size(), QString::fromStdString(teil));
        if (fehler == std::errc::result_out_of_range) {
            // Too large is infinite; too small ends at zero or among the denormals.
            FUZZ_PRUEFEN(std::isinf(wert) || std::fabs(wert) < std::numeric_limits<double>::min(),
                         QStringLiteral("%1 -> %2").arg(QString::fromStdString(teil)).arg(wert));
        } else {
            if (minus)
                soll = -soll;
            FUZZ_PRUEFEN(gleich(wert, soll), QStringLiteral("%1 -> %2, expected %3")
                                                 .arg(fuzz::sichtbar(text))
                                                 .arg(wert, 0, 'g', 17)
                                                 .arg(soll, 0, 'g', 17));
        }
    }
    // Text behind the number never counts, nor do blanks in front of it.
    FUZZ_PRUEFEN(gleich(Zahlenwert(text + u'x'), wert), fuzz::sichtbar(text));
    FUZZ_PRUEFEN(gleich(Zahlenwert(u' ' + text), wert), fuzz::sichtbar(text));
    FUZZ_PRUEFEN(Flagge(text) == (wert != 0.0), fuzz::sichtbar(text));
    FUZZ_PRUEFEN(GanzeZahlAus(text) == gerundet(wert), fuzz::sichtbar(text));

    double roh = 0;
    if (t[1].size() >= 8) {
        std::memcpy(&roh, t[1].constData(), sizeof roh);
    } else {
        roh = fuzz::zahlAus(t[1], 0);
    }
    const int ganz = GanzeZahl(roh);
    FUZZ_PRUEFEN(
        ganz == gerundet(roh),
        QStringLiteral("GanzeZahl(%1) = %2, expected %3").arg(roh, 0, 'g', 17).arg(ganz).arg(gerundet(roh)));
    FUZZ_PRUEFEN(Modus(roh) == ganz, QString());
    // Whole numbers go out and come back exactly, the positions and modes written to files.
    FUZZ_PRUEFEN(Zahlenwert(Zahltext(ganz)) == ganz, Zahltext(ganz));
    if (std::isfinite(roh) && roh == std::trunc(roh) && std::fabs(roh) < 1e15)
        FUZZ_PRUEFEN(Zahlenwert(Zahltext(roh)) == roh, Zahltext(roh));
    return 0;
}
