#include "foundation/textlaenge.h"

#include "foundation/zahlen.h"

namespace ostra {
namespace {

constexpr QChar Trenner = u'/';

// 1-based position of the next separator after `nach`, 0 when there is none.
qsizetype naechsterTrenner(const QString& text, qsizetype nach) {
    return text.indexOf(Trenner, nach) + 1;
}

} // namespace

// Shortens a path for a label of `breite` pixels: directory names after the first "/" give
// way to "..", one per pass, until the text is narrower than the limit or only the head, the
// dots and the last element are left. Positions are counted from 1, as the passes were
// first written down; P1 carries over from one pass to the next.
QString TextLaenge(ITextBreite& mass, double modus, double breite, const QString& text) {
    if (Modus(modus) != 1)
        return text;
    QString t = text;
    qsizetype p1 = 0;
    for (;;) {
        const int gemessen = GanzeZahl(mass.breite(t));
        p1 = naechsterTrenner(t, p1);
        const qsizetype p2 = p1 == 0 ? 0 : naechsterTrenner(t, p1);
        if (gemessen < breite || p1 == 0 || p2 == 0)
            break;
        // Behind the dots of an earlier pass: drop them with the next element. A text that
        // starts with "/" has nothing in front of its first separator.
        if (p1 >= 2 && t[p1 - 2] == u'.')
            p1 = naechsterTrenner(t, 0);
        t = t.left(p1) + QStringLiteral("..") + t.mid(p2 - 1);
    }
    return t;
}

} // namespace ostra
