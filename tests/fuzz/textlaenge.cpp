// TextLaenge with a measure where every character is equally wide.
//
// What must hold for every text, limit and width per character:
// - mode other than 1, a text that fits, or one with fewer than two "/": unchanged;
// - otherwise the head (through the first "/") and the last element (behind the last "/")
//   stay as they were, and the result fits the limit unless it is already the shortest
//   form, head + ".." + "/" + last element;
// - no failure report, and the passes end (libFuzzer's -timeout catches a loop).
//
// Input: <mode> 0x1F <limit> 0x1F <width per character> 0x1F <text as Windows-1252 bytes>
#include "foundation/ansi.h"
#include "foundation/zahlen.h"
#include "support/testmodul.h"
#include "teile.h"

#include <cmath>

using namespace ostra;

namespace {

test::TestModul* modul = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    modul = new test::TestModul(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto t = fuzz::teile(daten, groesse, 4);
    const double modus = fuzz::zahlAus(t[0], 1);
    const double grenze = fuzz::zahlAus(t[1], 100);
    double proZeichen = std::fabs(fuzz::zahlAus(t[2], 6));
    if (!std::isfinite(proZeichen) || proZeichen > 1000)
        proZeichen = 6;
    const QString text = ausAnsi(t[3]);

    test::TestModul& tm = *modul;
    tm.textBreite.proZeichen = proZeichen;
    tm.oberflaeche.meldungen.clear();
    const QString r = TextLaenge(tm.m, modus, grenze, text);
    FUZZ_PRUEFEN(tm.oberflaeche.meldungen.empty(), QStringLiteral("a failure was reported"));

    const auto breite = [&](const QString& s) {
        return GanzeZahl(proZeichen * static_cast<double>(s.size()));
    };
    const QString fall = QStringLiteral("mode %1 limit %2 per char %3 text %4 -> %5")
                             .arg(modus)
                             .arg(grenze)
                             .arg(proZeichen)
                             .arg(fuzz::sichtbar(text), fuzz::sichtbar(r));
    if (Modus(modus) != 1 || breite(text) < grenze || text.count(u'/') < 2) {
        FUZZ_PRUEFEN(r == text, fall);
        return 0;
    }
    const qsizetype erster = text.indexOf(u'/');
    const QString kopf = text.left(erster + 1);
    const QString letztes = text.mid(text.lastIndexOf(u'/') + 1);
    FUZZ_PRUEFEN(r.startsWith(kopf), fall);
    FUZZ_PRUEFEN(r.endsWith(u'/' + letztes), fall);
    const QString kuerzeste = kopf + QStringLiteral("../") + letztes;
    FUZZ_PRUEFEN(r == kuerzeste || breite(r) < grenze, fall);
    // Nothing but whole elements went: what is left between head and last element is
    // ".." and a tail of the original directories.
    const QString mitte = r.mid(kopf.size(), r.size() - kopf.size() - letztes.size());
    FUZZ_PRUEFEN(mitte.startsWith(QStringLiteral("../")) || mitte == QStringLiteral(".."), fall);
    FUZZ_PRUEFEN(text.endsWith(mitte.mid(2) + letztes), fall);
    return 0;
}
