#include "foundation/ansi.h"
#include "foundation/profil.h"
#include "foundation/zahlen.h"
#include "startup/prozeduren.h"

namespace ostra {

// One key of one settings file in the customer directory, read (mode 1) or written (mode 2).
// Nothing is kept between calls: every read asks the file, every write replaces it at once.
// A file that cannot be read gives the default; a write that cannot be done is lost without
// a word, and the customer directory is never created.
QString INI_ReadWrite(Modul& m, double modus, const QString& sektion, const QString& schluessel,
                      const QString& wert, const QString& datei) {
    QString ergebnis;
    if (auto f = Versuch([&] {
            const int art = Modus(modus);
            if (art != 1 && art != 2)
                return;
            const QString pfad = m.s.KundenPfad + datei + QStringLiteral(".ini");
            const QByteArray sek = nachAnsi(sektion);
            const QByteArray sch = nachAnsi(schluessel);
            const std::optional<QByteArray> alt = m.d.dateien->lesen(pfad);
            if (art == 1) {
                ergebnis = ausAnsi(profilLesen(alt, sek, sch, nachAnsi(wert)));
                return;
            }
            // A file that is there but cannot be read must not be replaced by a new one
            // holding this one key.
            if (!alt && m.d.dateien->existiert(pfad))
                return;
            m.d.dateien->ersetzen(pfad, profilSchreiben(alt, sek, sch, nachAnsi(wert)));
        })) {
        Fehlermeldung(m, Kontext(QStringLiteral("INI_ReadWrite"), Zahltext(modus)), *f);
        return {};
    }
    return ergebnis;
}

} // namespace ostra
