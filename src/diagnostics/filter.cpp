// The subscriber filter lists: up to twenty files kunde/firmen/filter01.dat ... filter20.dat,
// loaded once at start into the hidden list frm1_List1 and counted in the status bar.
#include "diagnostics/diagnose.h"

#include "diagnostics/filterliste.h"
#include "foundation/zahlen.h"

namespace ostra {

void DatenInOut(Modul& m, double modus, double, const QString&, const QString&) {
    if (Modus(modus) != 1)
        return;
    FilterListe* liste = m.ansicht->filterEintraege();
    if (!liste)
        return;
    const auto fehler = Versuch([&] { FilterDateienLaden(*m.d.dateien, m.s.KundenPfad, *liste); });
    if (fehler) {
        Fehlermeldung(m, Kontext(QStringLiteral("DatenInOut"), Zahltext(modus)), *fehler);
        return;
    }
    m.l.FilterAnzahl = liste->rowCount();
    m.ansicht->panelSetzen(2, QStringLiteral("Filter: ") + QString::number(m.l.FilterAnzahl));
}

} // namespace ostra
