/*
 * Steps from one "|" to the next; field n is the text behind the nth one, so field 1 of "a|b|c" is
 * "b".
 */
#include "foundation/listenfeld.h"

#include <cstdint>

namespace ostra {

QString ListenFeld(double feldNummer, const QString& liste) {
    qsizetype p = -1; // index of the current "|", -1 before the first
    uint8_t c = 0;
    for (;;) {
        p = liste.indexOf(u'|', p + 1);
        ++c;
        if (p < 0 || c > feldNummer)
            return {};
        if (c == feldNummer) {
            const qsizetype q = liste.indexOf(u'|', p + 1);
            return q < 0 ? liste.mid(p + 1) : liste.mid(p + 1, q - p - 1);
        }
    }
}

} // namespace ostra
