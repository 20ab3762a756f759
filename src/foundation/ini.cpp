#include "foundation/ini.h"

#include "foundation/ansi.h"
#include "foundation/profil.h"
#include "foundation/zahlen.h"

namespace ostra {

QString INI_ReadWrite(IDateisystem& dateien, const Pfad& kundenPfad, double modus, const QString& sektion,
                      const QString& schluessel, const QString& wert, const QString& datei,
                      QString* schreibFehler) {
    const int art = Modus(modus);
    if (schreibFehler)
        schreibFehler->clear();
    if (art != 1 && art != 2)
        return {};
    // A Windows installation may name the file KUNDE.INI: the name found is read and written,
    // and a file that is not there yet gets the lower-case name.
    // The name is the caller's text (a name written in code, "kunde"), not a path read from the system.
    const Pfad pfad = dateien.finden(kundenPfad, (datei + QStringLiteral(".ini")).toUtf8());
    const QByteArray sek = nachAnsi(sektion);
    const QByteArray sch = nachAnsi(schluessel);
    const std::optional<QByteArray> alt = dateien.lesen(pfad);
    if (art == 1)
        return ausAnsi(profilLesen(alt, sek, sch, nachAnsi(wert)));
    // A file that is there but cannot be read must not be replaced by a new one holding
    // this one key.
    if (!alt && dateien.existiert(pfad)) {
        if (schreibFehler)
            *schreibFehler = pfad.anzeige() + QStringLiteral(": nicht lesbar, bleibt unverändert");
        return {};
    }
    if (!dateien.ersetzen(pfad, profilSchreiben(alt, sek, sch, nachAnsi(wert))) && schreibFehler) {
        *schreibFehler = dateien.letzterFehler();
        if (schreibFehler->isEmpty())
            *schreibFehler = pfad.anzeige() + QStringLiteral(": nicht geschrieben");
    }
    return {};
}

} // namespace ostra
