#include "foundation/lesedurchgang.h"

namespace ostra {

std::optional<QByteArray> Lesedurchgang::lesen(const Pfad& pfad) {
    if (const auto it = gelesen_.find(pfad); it != gelesen_.end())
        return it->second;
    return gelesen_.emplace(pfad, d_.lesen(pfad)).first->second;
}

Pfad Lesedurchgang::finden(const Pfad& basis, QByteArrayView relativ) {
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

bool Lesedurchgang::anhaengen(const Pfad& pfad, const QByteArray& inhalt) {
    vergessen();
    return d_.anhaengen(pfad, inhalt);
}

void Lesedurchgang::vergessen() {
    gelesen_.clear();
    gefunden_.clear();
}

} // namespace ostra
