/*
 * Answers repeated reads and name lookups from two maps, asks d_ on a miss, and empties both maps
 * before passing a change on.
 */
#include "foundation/lesedurchgang.h"

namespace ostra {

std::optional<QByteArray> Lesedurchgang::lesenHoechstens(const Pfad& pfad, qint64 hoechstens) {
    const auto schluessel = std::make_pair(pfad, hoechstens);
    if (const auto it = gelesen_.find(schluessel); it != gelesen_.end())
        return it->second;
    // A failed read is kept as well: a missing file stays missing here until vergessen() runs.
    return gelesen_.emplace(schluessel, d_.lesenHoechstens(pfad, hoechstens)).first->second;
}

Pfad Lesedurchgang::finden(const Pfad& basis, QByteArrayView relativ) {
    // The key owns a copy of the bytes, since the view may not outlive the call.
    const auto schluessel = std::make_pair(basis, relativ.toByteArray());
    if (const auto it = gefunden_.find(schluessel); it != gefunden_.end())
        return it->second;
    return gefunden_.emplace(schluessel, d_.finden(basis, relativ)).first->second;
}

bool Lesedurchgang::loeschen(const Pfad& pfad) {
    vergessen();
    return d_.loeschen(pfad);
}

bool Lesedurchgang::ersetzen(const Pfad& pfad, const QByteArray& inhalt) {
    vergessen();
    return d_.ersetzen(pfad, inhalt);
}

IDateisystem::Aenderung Lesedurchgang::aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) {
    vergessen();
    return d_.aendern(pfad, hoechstens, neu);
}

bool Lesedurchgang::anhaengen(const Pfad& pfad, const QByteArray& inhalt) {
    vergessen();
    return d_.anhaengen(pfad, inhalt);
}

// Both maps go, because a created or deleted file can change which name finden gives.
void Lesedurchgang::vergessen() {
    gelesen_.clear();
    gefunden_.clear();
}

} // namespace ostra
