#include "diagnostics/filterliste.h"

#include "diagnostics/fehler.h"
#include "foundation/ansi.h"
#include "foundation/dienste.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostra {

// One pass over the bytes. Every CR and every LF ends a line: the empty "line" between the
// CR and the LF of a CR LF pair holds no "|" and so no entry, which gives the same entries as
// taking CR LF as one end. So only two things are ever looked for: while the first "|" of a
// line is wanted, the next "|"; after it, the next CR or LF.
std::vector<uint32_t> FilterListe::anfaenge(const char* inhalt, size_t groesse) {
    std::vector<uint32_t> a;
    a.reserve(groesse / 40 + 16);
    bool suche = true; // the first "|" of the current line is still wanted
    size_t i = 0;
#if defined(__SSE2__)
    // 64 bytes at a time: one bit per byte for "|" and one for CR or LF.
    const __m128i strich = _mm_set1_epi8('|');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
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
        for (;;) {
            if (suche) {
                if (striche == 0)
                    break;
                const int b = __builtin_ctzll(striche);
                a.push_back(static_cast<uint32_t>(i + static_cast<size_t>(b)));
                suche = false;
                enden &= ~((uint64_t{2} << b) - 1); // line ends up to the "|" are behind us
            } else {
                if (enden == 0)
                    break;
                const int b = __builtin_ctzll(enden);
                suche = true;
                striche &= ~((uint64_t{2} << b) - 1); // the rest of the entry's "|"s
            }
        }
    }
#endif
    for (; i < groesse; ++i) {
        const char c = inhalt[i];
        if (suche) {
            if (c == '|') {
                a.push_back(static_cast<uint32_t>(i));
                suche = false;
            }
        } else if (c == '\r' || c == '\n') {
            suche = true;
        }
    }
    return a;
}

void FilterListe::dateiAnhaengen(const QByteArray& inhalt, const QString& name) {
    if (static_cast<quint64>(inhalt.size()) > UINT32_MAX)
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Filterdatei zu groß: ") + name);
    std::vector<uint32_t> a = anfaenge(inhalt.constData(), static_cast<size_t>(inhalt.size()));
    if (a.empty())
        return;
    if (static_cast<size_t>(anzahl_) + a.size() > static_cast<size_t>(INT_MAX))
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Zu viele Filtereinträge"));
    if (a.capacity() > a.size())
        a = std::vector<uint32_t>(a.begin(), a.end()); // no spare room kept for the whole run
    // Room first: nothing may fail between beginInsertRows and endInsertRows.
    dateien_.reserve(dateien_.size() + 1);
    const int erste = anzahl_;
    const int neu = static_cast<int>(a.size());
    beginInsertRows(QModelIndex(), erste, erste + neu - 1);
    dateien_.push_back(Datei{inhalt, std::move(a), erste});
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

void FilterDateienLaden(IDateisystem& dateien, const QString& kundenPfad, FilterListe& liste) {
    for (int nn = 1; nn <= 20; ++nn) {
        const QString datei =
            kundenPfad + QStringLiteral("firmen/filter%1.dat").arg(nn, 2, 10, QLatin1Char('0'));
        if (!dateien.existiert(datei))
            continue;
        const auto inhalt = dateien.lesen(datei);
        if (!inhalt)
            ausloesen(fehlernummer::Datei, QStringLiteral("Datei kann nicht gelesen werden: ") + datei);
        liste.dateiAnhaengen(*inhalt, datei); // entries read before a failure stay in the list
    }
}

} // namespace ostra
