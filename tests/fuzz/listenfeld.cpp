// ListenFeld against the plain reading of a field list: split at every "|", field n is the
// n-th piece after the first; numbers that are not whole or outside 1..255 give nothing.
//
// Input: <field number as text> 0x1F <list as Windows-1252 bytes>
#include "foundation/listenfeld.h"
#include "foundation/ansi.h"
#include "teile.h"

#include <cmath>

using namespace ostra;

namespace {

QString erwartet(double n, const QString& liste) {
    if (!(n >= 1 && n <= 255) || n != std::floor(n))
        return {};
    const QStringList stuecke = liste.split(u'|');
    const auto i = static_cast<qsizetype>(n);
    return i < stuecke.size() ? stuecke[i] : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto t = fuzz::teile(daten, groesse, 2);
    const double n = fuzz::zahlAus(t[0], 1);
    const QString liste = ausAnsi(t[1]);
    const QString feld = ListenFeld(n, liste);
    FUZZ_PRUEFEN(!feld.contains(u'|'), fuzz::sichtbar(feld));
    const QString soll = erwartet(n, liste);
    FUZZ_PRUEFEN(feld == soll, QStringLiteral("n=%1 list=%2 got %3 expected %4")
                                   .arg(n)
                                   .arg(fuzz::sichtbar(liste), fuzz::sichtbar(feld), fuzz::sichtbar(soll)));
    // Fields 1 to 255 are the only ones, whatever the list.
    if (n >= 256 || n <= 0)
        FUZZ_PRUEFEN(feld.isEmpty(), QStringLiteral("n=%1").arg(n));
    return 0;
}
