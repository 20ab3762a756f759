#include "diagnostics/filterliste.h"

#include "diagnostics/fehler.h"
#include "foundation/ansi.h"
#include "foundation/dienste.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostra {

namespace {

// One block's worth of bits: for each byte whether it is "|", and whether it is CR or LF.
// Takes the entries that begin in the block; `suche`: the first "|" of the current line is
// still wanted.
template <class Ablage>
inline __attribute__((always_inline)) void blockAuswerten(uint64_t striche, uint64_t enden, size_t basis,
                                                          bool& suche, Ablage& a) {
    for (;;) {
        if (suche) {
            if (striche == 0)
                return;
            const int b = __builtin_ctzll(striche);
            a(static_cast<uint32_t>(basis + static_cast<size_t>(b)));
            suche = false;
            enden &= ~((uint64_t{2} << b) - 1); // line ends up to the "|" are behind us
        } else {
            if (enden == 0)
                return;
            const int b = __builtin_ctzll(enden);
            suche = true;
            striche &= ~((uint64_t{2} << b) - 1); // the rest of the entry's "|"s
        }
    }
}

// The whole 64-byte blocks from the start; gives how many bytes it took.
#if defined(__x86_64__)
template <class Ablage>
__attribute__((target("avx2"))) size_t bloeckeAvx2(const char* inhalt, size_t groesse, bool& suche,
                                                   Ablage& a) {
    const __m256i strich = _mm256_set1_epi8('|');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    size_t i = 0;
    for (; i + 64 <= groesse; i += 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inhalt + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inhalt + i + 32));
        const auto s0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, strich)));
        const auto s1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, strich)));
        const auto e0 = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v0, cr), _mm256_cmpeq_epi8(v0, lf))));
        const auto e1 = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v1, cr), _mm256_cmpeq_epi8(v1, lf))));
        blockAuswerten(s0 | static_cast<uint64_t>(s1) << 32, e0 | static_cast<uint64_t>(e1) << 32, i, suche,
                       a);
    }
    return i;
}
#endif

#if defined(__SSE2__)
template <class Ablage> size_t bloeckeSse2(const char* inhalt, size_t groesse, bool& suche, Ablage& a) {
    const __m128i strich = _mm_set1_epi8('|');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    size_t i = 0;
    for (; i + 64 <= groesse; i += 64) {
        uint64_t striche = 0;
        uint64_t enden = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inhalt + i + 16 * k));
            const auto s = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, strich)));
            const auto e = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
            striche |= static_cast<uint64_t>(s) << (16 * k);
            enden |= static_cast<uint64_t>(e) << (16 * k);
        }
        blockAuswerten(striche, enden, i, suche, a);
    }
    return i;
}
#endif

// One pass over the bytes. Every CR and every LF ends a line: the empty "line" between the
// CR and the LF of a CR LF pair holds no "|" and so no entry, which gives the same entries as
// taking CR LF as one end. So only two things are ever looked for: while the first "|" of a
// line is wanted, the next "|"; after it, the next CR or LF. Whole blocks of 64 bytes go by
// bit masks, the rest byte by byte. `a` takes the offset of each entry's first "|".
template <class Ablage>
void durchgehen(const char* inhalt, size_t groesse, FilterListe::Verfahren verfahren, Ablage& a) {
    bool suche = true;
    size_t i = 0;
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    if (verfahren == FilterListe::Verfahren::Bestes && avx2) {
#if defined(__x86_64__)
        i = bloeckeAvx2(inhalt, groesse, suche, a);
#endif
    } else if (verfahren != FilterListe::Verfahren::Byteweise) {
#if defined(__SSE2__)
        i = bloeckeSse2(inhalt, groesse, suche, a);
#endif
    }
    for (; i < groesse; ++i) {
        const char c = inhalt[i];
        if (suche) {
            if (c == '|') {
                a(static_cast<uint32_t>(i));
                suche = false;
            }
        } else if (c == '\r' || c == '\n') {
            suche = true;
        }
    }
}

} // namespace

std::vector<uint32_t> FilterListe::anfaenge(const char* inhalt, size_t groesse, Verfahren verfahren) {
    std::vector<uint32_t> a;
    a.reserve(groesse / 40 + 16);
    auto sammeln = [&a](uint32_t anfang) { a.push_back(anfang); };
    durchgehen(inhalt, groesse, verfahren, sammeln);
    return a;
}

size_t FilterListe::zaehlen(const char* inhalt, size_t groesse, Verfahren verfahren) {
    size_t n = 0;
    auto zaehler = [&n](uint32_t) { ++n; };
    durchgehen(inhalt, groesse, verfahren, zaehler);
    return n;
}

void FilterListe::dateiAnhaengen(const QByteArray& inhalt, const QString& name) {
    if (static_cast<quint64>(inhalt.size()) > UINT32_MAX)
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Filterdatei zu groß: ") + name);
    const size_t n = zaehlen(inhalt.constData(), static_cast<size_t>(inhalt.size()));
    if (n > grenze.eintraege)
        ausloesen(fehlernummer::Datei,
                  QStringLiteral("Datei kann nicht gelesen werden: %1 (mehr als %2 Einträge)")
                      .arg(name)
                      .arg(grenze.eintraege));
    if (n == 0)
        return;
    if (static_cast<size_t>(anzahl_) + n > static_cast<size_t>(INT_MAX))
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Zu viele Filtereinträge"));
    // Room first: nothing may fail between beginInsertRows and endInsertRows.
    dateien_.reserve(dateien_.size() + 1);
    const int erste = anzahl_;
    const int neu = static_cast<int>(n);
    beginInsertRows(QModelIndex(), erste, erste + neu - 1);
    dateien_.push_back(Datei{inhalt, neu, erste, {}});
    anzahl_ += neu;
    endInsertRows();
}

void FilterListe::leeren() {
    beginResetModel();
    dateien_.clear();
    anzahl_ = 0;
    endResetModel();
}

int FilterListe::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : anzahl_;
}

QVariant FilterListe::data(const QModelIndex& index, int rolle) const {
    if (!index.isValid() || index.row() >= rowCount() || (rolle != Qt::DisplayRole && rolle != Qt::EditRole))
        return {};
    return eintrag(index.row());
}

QString FilterListe::eintrag(int zeile) const {
    if (zeile < 0 || zeile >= anzahl_)
        throw std::out_of_range("FilterListe::eintrag");
    const auto d = std::prev(std::upper_bound(dateien_.begin(), dateien_.end(), zeile,
                                              [](int z, const Datei& x) { return z < x.erste; }));
    const char* bytes = d->bytes.constData();
    const char* ende = bytes + d->bytes.size();
    if (d->anfaenge.empty())
        d->anfaenge = anfaenge(bytes, static_cast<size_t>(d->bytes.size())); // the first entry asked of it
    const char* anfang = bytes + d->anfaenge[static_cast<size_t>(zeile - d->erste)];
    const char* p = anfang;
    while (p < ende && *p != '\r' && *p != '\n')
        ++p;
    return ausAnsi(QByteArray(anfang, p - anfang));
}

QStringList FilterListe::eintraege() const {
    QStringList alle;
    alle.reserve(rowCount());
    for (int i = 0; i < rowCount(); ++i)
        alle.append(eintrag(i));
    return alle;
}

void FilterDateienLaden(IDateisystem& dateien, const Pfad& kundenPfad, FilterListe& liste) {
    // FIRMEN/FILTER02.DAT as a Windows installation may name it. The folder is looked up once:
    // without it there is no file to look for (most sites have none).
    const Pfad firmen = dateien.finden(kundenPfad, "firmen");
    if (!dateien.verzeichnisExistiert(firmen))
        return;
    std::vector<QByteArray> namen;
    for (int nn = 1; nn <= 20; ++nn)
        namen.push_back(QByteArray("filter") + (nn < 10 ? "0" : "") + QByteArray::number(nn) + ".dat");
    std::vector<Pfad> pfade;
    for (std::optional<Pfad>& datei : dateien.dateienFinden(firmen, namen))
        if (datei)
            pfade.push_back(std::move(*datei));
    // Entries read before a failure stay in the list; the files after it are not opened.
    const size_t gelesen =
        dateien.lesenNacheinander(pfade, liste.grenze.bytes, [&](size_t i, QByteArray inhalt) {
            liste.dateiAnhaengen(inhalt, pfade[i].anzeige());
        });
    if (gelesen < pfade.size())
        ausloesen(fehlernummer::Datei,
                  QStringLiteral("Datei kann nicht gelesen werden: ") + pfade[gelesen].anzeige());
}

} // namespace ostra
