// One pass of reads over the file service, such as the start's settings: a file is found and
// read at the first key asked of it and answers every later key of the pass from what was
// read. The pass sees one state of each file, and walks the shared folders once per file
// instead of once per key. Whatever changes a file through it (a write, an append, a delete)
// forgets everything read so far. Everything else goes to the service as it is.
#pragma once

#include "foundation/dienste.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace ostra {

class Lesedurchgang : public IDateisystem {
public:
    explicit Lesedurchgang(IDateisystem& dateien) : d_(dateien) {}

    bool existiert(const Pfad& pfad) override { return d_.existiert(pfad); }
    bool verzeichnisExistiert(const Pfad& pfad) override { return d_.verzeichnisExistiert(pfad); }
    bool loeschen(const Pfad& pfad) override;
    std::optional<QByteArray> lesen(const Pfad& pfad) override { return lesenHoechstens(pfad, -1); }
    // Kept with its bound: a read of the same file under another bound asks the file again.
    std::optional<QByteArray> lesenHoechstens(const Pfad& pfad, qint64 hoechstens) override;
    QString leseHindernis(const Pfad& pfad, qint64 hoechstens = -1) override {
        return d_.leseHindernis(pfad, hoechstens);
    }
    bool ersetzen(const Pfad& pfad, const QByteArray& inhalt) override;
    Aenderung aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) override;
    bool anhaengen(const Pfad& pfad, const QByteArray& inhalt) override;
    QString letzterFehler() override { return d_.letzterFehler(); }
    Pfad finden(const Pfad& basis, QByteArrayView relativ) override;
    std::vector<std::optional<Pfad>> dateienFinden(const Pfad& ordner,
                                                   const std::vector<QByteArray>& namen) override {
        return d_.dateienFinden(ordner, namen);
    }
    bool ordnerBelegen(const Pfad& ordner) override { return d_.ordnerBelegen(ordner); }

private:
    void vergessen();

    IDateisystem& d_;
    std::map<std::pair<Pfad, qint64>, std::optional<QByteArray>> gelesen_;
    std::map<std::pair<Pfad, QByteArray>, Pfad> gefunden_;
};

} // namespace ostra
