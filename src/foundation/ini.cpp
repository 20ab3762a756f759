#include "foundation/ini.h"

#include "foundation/ansi.h"
#include "foundation/profil.h"
#include "foundation/zahlen.h"

namespace ostra {

QString INI_ReadWrite(IDateisystem& dateien, const Pfad& kundenPfad, double modus, const QString& sektion,
                      const QString& schluessel, const QString& wert, const QString& datei, QString* fehler) {
    const int art = Modus(modus);
    if (fehler)
        fehler->clear();
    if (art != 1 && art != 2)
        return {};
    // A Windows installation may name the file KUNDE.INI: the name found is read and written,
    // and a file that is not there yet gets the lower-case name.
    // The name is the caller's text (a name written in code, "kunde"), not a path read from the system.
    const Pfad pfad = dateien.finden(kundenPfad, (datei + QStringLiteral(".ini")).toUtf8());
    const QByteArray sek = nachAnsi(sektion);
    const QByteArray sch = nachAnsi(schluessel);
    if (art == 1) {
        const std::optional<QByteArray> inhalt = dateien.lesenHoechstens(pfad, IniGrenze);
        if (!inhalt && fehler && dateien.existiert(pfad)) {
            const QString grund = dateien.leseHindernis(pfad, IniGrenze);
            *fehler = pfad.anzeige() + QStringLiteral(": ") +
                      (grund.isEmpty() ? QStringLiteral("nicht lesbar") : grund);
        }
        return ausAnsi(profilLesen(inhalt, sek, sch, nachAnsi(wert)));
    }
    const auto ergebnis = dateien.aendern(pfad, IniGrenze, [&](const std::optional<QByteArray>& alt) {
        return profilSchreiben(alt, sek, sch, nachAnsi(wert));
    });
    if (!fehler)
        return {};
    if (ergebnis == IDateisystem::Aenderung::Unlesbar) {
        // A file that is there but cannot be read must not be replaced by a new one holding
        // this one key.
        *fehler = dateien.letzterFehler();
        if (fehler->isEmpty())
            *fehler = pfad.anzeige() + QStringLiteral(": nicht lesbar");
        *fehler += QStringLiteral(", bleibt unverändert");
    } else if (ergebnis == IDateisystem::Aenderung::Gescheitert) {
        *fehler = dateien.letzterFehler();
        if (fehler->isEmpty())
            *fehler = pfad.anzeige() + QStringLiteral(": nicht geschrieben");
    }
    return {};
}

} // namespace ostra
