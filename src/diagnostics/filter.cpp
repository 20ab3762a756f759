// The subscriber filter lists: up to twenty files kunde/firmen/filter01.dat ... filter20.dat,
// loaded once at start into the hidden list frm1_List1 and counted in the status bar.
#include "startup/prozeduren.h"

#include "foundation/zahlen.h"
#include "window/frm1.h"

#include <QLabel>

namespace ostra {

void DatenInOut(Modul& m, double modus, double, const QString&, const QString&) {
    if (Modus(modus) != 1)
        return;
    auto& liste = m.frm1->frm1_List1_Eintraege;
    const auto fehler = Versuch([&] { FilterDateienLaden(*m.d.dateien, m.s.KundenPfad, liste); });
    if (fehler) {
        Fehlermeldung(m, Kontext(QStringLiteral("DatenInOut"), Zahltext(modus)), *fehler);
        return;
    }
    m.l.FilterAnzahl = liste.rowCount();
    if (QLabel* panel = m.frm1->panel(2))
        panel->setText(QStringLiteral("Filter: ") + QString::number(m.l.FilterAnzahl));
}

} // namespace ostra
