#include "foundation/ini.h"

#include "foundation/ansi.h"
#include "foundation/profil.h"
#include "foundation/zahlen.h"

namespace ostra {

QString INI_ReadWrite(IDateisystem& dateien, const QString& kundenPfad, double modus, const QString& sektion,
                      const QString& schluessel, const QString& wert, const QString& datei) {
    const int art = Modus(modus);
    if (art != 1 && art != 2)
        return {};
    const QString pfad = kundenPfad + datei + QStringLiteral(".ini");
    const QByteArray sek = nachAnsi(sektion);
    const QByteArray sch = nachAnsi(schluessel);
    const std::optional<QByteArray> alt = dateien.lesen(pfad);
    if (art == 1)
        return ausAnsi(profilLesen(alt, sek, sch, nachAnsi(wert)));
    // A file that is there but cannot be read must not be replaced by a new one holding
    // this one key.
    if (!alt && dateien.existiert(pfad))
        return {};
    dateien.ersetzen(pfad, profilSchreiben(alt, sek, sch, nachAnsi(wert)));
    return {};
}

} // namespace ostra
