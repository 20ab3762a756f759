/*
 * Stores log texts as UTF-8 packed into large blocks, with one end offset per entry instead of one
 * object per string. Appending fills the last block or opens another; reading bisects for the
 * entry's block and takes the bytes between two neighbouring ends.
 */
#include "window/protokollspeicher.h"

#include <algorithm>
#include <cstring>

namespace ostra {

void Protokollspeicher::anhaengen(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const qsizetype laenge = utf8.size();
    // An entry never spans two blocks; one longer than kBlockGroesse gets a block of its own
    // length. Even an empty first text creates a block, which blockVon relies on.
    if (bloecke_.empty() || bloecke_.back().groesse - bloecke_.back().belegt < laenge) {
        Block neu;
        neu.groesse = std::max(kBlockGroesse, laenge);
        neu.daten.reset(new char[static_cast<size_t>(neu.groesse)]); // filled as entries come
        neu.erster = anzahl();
        bloecke_.push_back(std::move(neu));
    }
    Block& b = bloecke_.back();
    if (laenge > 0)
        std::memcpy(b.daten.get() + b.belegt, utf8.constData(), static_cast<size_t>(laenge));
    b.belegt += laenge;
    enden_.push_back(static_cast<quint32>(b.belegt));
}

const Protokollspeicher::Block& Protokollspeicher::blockVon(qsizetype nummer) const {
    // The last block whose first entry is not after `nummer`.
    const auto nach = std::upper_bound(bloecke_.begin(), bloecke_.end(), nummer,
                                       [](qsizetype n, const Block& b) { return n < b.erster; });
    return *std::prev(nach);
}

QString Protokollspeicher::text(qsizetype nummer) const {
    if (nummer < 0 || nummer >= anzahl())
        return {};
    const Block& b = blockVon(nummer);
    // Ends count from the start of their block, so a block's first entry begins at 0, not at its
    // predecessor's end.
    const qsizetype anfang = nummer == b.erster ? 0 : enden_[static_cast<size_t>(nummer - 1)];
    const qsizetype ende = enden_[static_cast<size_t>(nummer)];
    return QString::fromUtf8(b.daten.get() + anfang, ende - anfang);
}

qsizetype Protokollspeicher::belegt() const {
    qsizetype summe = 0;
    for (const Block& b : bloecke_)
        summe += b.groesse;
    return summe;
}

} // namespace ostra
