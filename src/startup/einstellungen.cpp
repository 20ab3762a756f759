#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "foundation/ini.h"
#include "foundation/lesedurchgang.h"
#include "foundation/listenfeld.h"
#include "foundation/monatsdatei.h"
#include "foundation/zahlen.h"

#include <QScopeGuard>

#include <utility>

namespace ostra {
namespace {

const QString OstraEmpf = QStringLiteral("ostra_empf");
const QString Kunde = QStringLiteral("kunde");

// A file that is there but cannot be read gives its defaults, and a notice once.
QString lies(Modul& m, const QString& datei, const QString& sektion, const QString& schluessel,
             const QString& vorgabe) {
    const QString wert = INI_ReadWrite(m, 1, sektion, schluessel, vorgabe, datei);
    if (!m.l.Lesefehler.isEmpty()) {
        const QString hinweis =
            QStringLiteral("Einstellungen nicht gelesen, es gelten die Vorgaben: ") + m.l.Lesefehler;
        if (!m.l.StartHinweise.contains(hinweis))
            m.l.StartHinweise.append(hinweis);
    }
    return wert;
}

// Field 2 of a record field holds a range "von-bis"; the first "-" separates, so "-5" has
// the bounds -5 and 5, and a field without "-" is both bounds at once.
void bereich(const QString& feld, int& von, int& bis) {
    const QString f = ListenFeld(2, feld);
    von = GanzeZahlAus(f);
    const qsizetype strich = f.indexOf(u'-');
    bis = GanzeZahlAus(strich < 0 ? f : f.mid(strich + 1));
}

} // namespace

void Init_Einstellungen(Modul& m) {
    // Each settings file is found and read once, for all of its keys.
    Lesedurchgang durchgang(*m.d.dateien);
    IDateisystem* const dateien = std::exchange(m.d.dateien, &durchgang);
    const auto zurueck = qScopeGuard([&] { m.d.dateien = dateien; });
    Einstellungen& s = m.s;
    // The root directory reports itself as "/": without it the paths below still start there.
    QByteArray basis = m.d.umgebung->programmVerzeichnis().bytes();
    while (basis.endsWith('/'))
        basis.chop(1);
    s.BasisPfad = Pfad(basis);
    s.BildschirmBreite = m.d.umgebung->bildschirmBreite();
    // "Kunde/" or "KUNDE/" as a Windows installation may name them; "kunde/" when missing.
    s.KundenPfad = m.d.dateien->finden(s.BasisPfad.leer() ? Pfad("/") : s.BasisPfad, "kunde/");
    s.EmpfangsPfad = m.d.dateien->finden(s.KundenPfad, "empfang/");
    s.MonatsDatei = MonatsDateiName(m.d.uhr->heute());
    // Every desktop user's session starts a module, and they may share one settings folder.
    m.l.OrdnerMitbenutzt = m.d.dateien->ordnerBelegen(s.KundenPfad);
    if (m.l.OrdnerMitbenutzt) {
        const QString hinweis =
            QStringLiteral(
                "Einstellungsordner %1 wird auch von einem anderen laufenden Empfangsmodul benutzt "
                "(eines anderen Benutzers oder aus einem anderen Programmverzeichnis)")
                .arg(s.KundenPfad.anzeige());
        m.l.StartHinweise.append(hinweis);
        JournalZeile(m, hinweis);
    }

    const QString anzeige = QStringLiteral("ANZEIGE");
    const QString optionen = QStringLiteral("OPTIONEN");
    const QString datensatz = QStringLiteral("DATENSATZ");
    s.StartX = GanzeZahlAus(lies(m, OstraEmpf, anzeige, QStringLiteral("StartX"), QStringLiteral("10")));
    s.StartY = GanzeZahlAus(lies(m, OstraEmpf, anzeige, QStringLiteral("StartY"), QStringLiteral("10")));
    s.Optionen = Flagge(lies(m, OstraEmpf, anzeige, QStringLiteral("Optionen"), QStringLiteral("0")));
    s.Minimiert = Flagge(lies(m, OstraEmpf, anzeige, QStringLiteral("Minimiert"), QStringLiteral("0")));
    s.Debug = Flagge(lies(m, OstraEmpf, anzeige, QStringLiteral("Debug"), QStringLiteral("0")));
    s.NoWarn =
        Flagge(lies(m, OstraEmpf, QStringLiteral("BEENDEN"), QStringLiteral("NoWarn"), QStringLiteral("0")));
    s.Logbuch = Flagge(lies(m, OstraEmpf, optionen, QStringLiteral("Logbuch"), QStringLiteral("0")));
    s.Hinweiston = Flagge(lies(m, OstraEmpf, optionen, QStringLiteral("Hinweiston"), QStringLiteral("0")));
    s.NurZahlen = Flagge(lies(m, OstraEmpf, optionen, QStringLiteral("NurZahlen"), QStringLiteral("0")));
    s.AutomReset = Flagge(lies(m, OstraEmpf, optionen, QStringLiteral("AutomReset"), QStringLiteral("0")));
    s.Endzeichen =
        GanzeZahlAus(lies(m, OstraEmpf, optionen, QStringLiteral("Endzeichen"), QStringLiteral("13")));
    s.Laenge = GanzeZahlAus(lies(m, Kunde, datensatz, QStringLiteral("Laenge"), QStringLiteral("0")));
    s.Feld03 = lies(m, Kunde, datensatz, QStringLiteral("03"), QStringLiteral("|||"));
    s.Feld04 = lies(m, Kunde, datensatz, QStringLiteral("04"), QStringLiteral("|||"));
    s.ComDaten = lies(m, QString::fromLatin1(comdaten::Datei), QString::fromLatin1(comdaten::Sektion),
                      QString::fromLatin1(comdaten::Schluessel), QString::fromLatin1(comdaten::Vorgabe));
    // A text that is not a number gives 0 here, as for every other whole number.
    s.Behoerde = GanzeZahlAus(
        lies(m, Kunde, QStringLiteral("SICHERHEIT"), QStringLiteral("Behoerde"), QStringLiteral("3")));

    bereich(s.Feld03, s.Feld03Von, s.Feld03Bis);
    bereich(s.Feld04, s.Feld04Von, s.Feld04Bis);
}

} // namespace ostra
