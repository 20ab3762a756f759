#include "diagnostics/filterliste.h"

#include "diagnostics/fehler.h"
#include "foundation/ansi.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ostra {

void FilterListe::dateiAnhaengen(const QByteArray& inhalt, const QString& name) {
    if (static_cast<quint64>(inhalt.size()) > UINT32_MAX)
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Filterdatei zu groß: ") + name);
    std::vector<Stelle> neu;
    neu.reserve(static_cast<size_t>(std::min<qsizetype>(inhalt.size() / 64, 1 << 20)));
    const auto datei = static_cast<uint32_t>(dateien_.size());
    const char* anfang = inhalt.constData();
    const char* p = anfang;
    const char* ende = p + inhalt.size();
    // The next LF is remembered, so that a file with CR alone as its line end is not searched
    // to its end for every line.
    const char* naechstesLf = nullptr;
    while (p < ende) {
        if (naechstesLf == nullptr || naechstesLf < p) {
            naechstesLf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(ende - p)));
            if (naechstesLf == nullptr)
                naechstesLf = ende;
        }
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(naechstesLf - p)));
        const char* zeilenEnde = cr != nullptr ? cr : naechstesLf;
        const char* strich =
            static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(zeilenEnde - p)));
        if (strich != nullptr)
            neu.push_back(
                {datei, static_cast<uint32_t>(strich - anfang), static_cast<uint32_t>(zeilenEnde - strich)});
        p = zeilenEnde;
        if (p < ende && *p == '\r')
            ++p;
        if (p < ende && *p == '\n')
            ++p;
    }
    if (neu.size() > grenze.eintraege)
        ausloesen(fehlernummer::Datei,
                  QStringLiteral("Datei kann nicht gelesen werden: %1 (mehr als %2 Einträge)")
                      .arg(name)
                      .arg(grenze.eintraege));
    if (neu.empty())
        return;
    if (stellen_.size() + neu.size() > static_cast<size_t>(INT_MAX))
        ausloesen(fehlernummer::Ueberlauf, QStringLiteral("Zu viele Filtereinträge"));
    // Room first: nothing may fail between beginInsertRows and endInsertRows.
    const size_t noetig = stellen_.size() + neu.size();
    if (stellen_.capacity() < noetig)
        stellen_.reserve(std::max(noetig, 2 * stellen_.capacity()));
    dateien_.reserve(dateien_.size() + 1);
    const int erste = static_cast<int>(stellen_.size());
    beginInsertRows(QModelIndex(), erste, erste + static_cast<int>(neu.size()) - 1);
    dateien_.push_back(inhalt);
    stellen_.insert(stellen_.end(), neu.begin(), neu.end());
    endInsertRows();
}

void FilterListe::leeren() {
    beginResetModel();
    dateien_.clear();
    stellen_.clear();
    endResetModel();
}

int FilterListe::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : static_cast<int>(stellen_.size());
}

QVariant FilterListe::data(const QModelIndex& index, int rolle) const {
    if (!index.isValid() || index.row() >= rowCount() || (rolle != Qt::DisplayRole && rolle != Qt::EditRole))
        return {};
    return eintrag(index.row());
}

QString FilterListe::eintrag(int zeile) const {
    const Stelle& s = stellen_.at(static_cast<size_t>(zeile));
    return ausAnsi(dateien_[s.datei].mid(s.anfang, s.laenge));
}

QStringList FilterListe::eintraege() const {
    QStringList alle;
    alle.reserve(rowCount());
    for (int i = 0; i < rowCount(); ++i)
        alle.append(eintrag(i));
    return alle;
}

} // namespace ostra
