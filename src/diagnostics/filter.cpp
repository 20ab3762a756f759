// The subscriber filter lists: up to twenty files kunde/firmen/filter01.dat ... filter20.dat,
// loaded once at start into the hidden list frm1_List1 and counted in the status bar.
#include "startup/prozeduren.h"

#include "foundation/ansi.h"
#include "foundation/zahlen.h"
#include "window/frm1.h"

#include <QLabel>
#include <QStringList>

namespace ostra {

namespace {

// Appends the entries of one file: of each line the text from its first "|" on. A line
// without any "|" (an empty one too) holds no entry and is skipped. CR LF, LF and CR alone
// end a line; a last line without an end counts like the others.
void eintraegeLesen(const QByteArray& inhalt, QStringList& eintraege) {
    const char* p = inhalt.constData();
    const char* ende = p + inhalt.size();
    while (p < ende) {
        const char* zeilenEnde = p;
        while (zeilenEnde < ende && *zeilenEnde != '\r' && *zeilenEnde != '\n')
            ++zeilenEnde;
        const QByteArrayView zeile(p, zeilenEnde - p);
        const qsizetype strich = zeile.indexOf('|');
        if (strich >= 0)
            eintraege.append(ausAnsi(zeile.sliced(strich).toByteArray()));
        p = zeilenEnde;
        if (p < ende && *p == '\r')
            ++p;
        if (p < ende && *p == '\n')
            ++p;
    }
}

} // namespace

void DatenInOut(Modul& m, double modus, double, const QString&, const QString&) {
    if (Modus(modus) != 1)
        return;
    QStringList eintraege;
    const auto fehler = Versuch([&] {
        for (int nn = 1; nn <= 20; ++nn) {
            const QString datei =
                m.s.KundenPfad + QStringLiteral("firmen/filter%1.dat").arg(nn, 2, 10, QLatin1Char('0'));
            if (!m.d.dateien->existiert(datei))
                continue;
            const auto inhalt = m.d.dateien->lesen(datei);
            if (!inhalt)
                ausloesen(fehlernummer::Datei, QStringLiteral("Datei kann nicht gelesen werden: ") + datei);
            eintraegeLesen(*inhalt, eintraege);
        }
    });
    // Entries read before a failure stay in the list.
    auto& modell = m.frm1->frm1_List1_Eintraege;
    if (!eintraege.isEmpty()) {
        const int alt = modell.rowCount();
        if (alt == 0)
            modell.setStringList(eintraege);
        else
            modell.setStringList(modell.stringList() + eintraege);
    }
    if (fehler) {
        Fehlermeldung(m, Kontext(QStringLiteral("DatenInOut"), Zahltext(modus)), *fehler);
        return;
    }
    m.l.FilterAnzahl = modell.rowCount();
    if (QLabel* panel = m.frm1->panel(2))
        panel->setText(QStringLiteral("Filter: ") + QString::number(m.l.FilterAnzahl));
}

} // namespace ostra
