#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "serial/leitung.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ostra {

void HauptschleifeBeginnen(Modul& m, const Schrittmelder& schritt) {
    // A box raised while the filter lists load waits until the link is open and greeted: an
    // autostarted module must not sit without a link until somebody answers it.
    m.l.MeldungenSammeln = true;
    DatenInOut(m, 1, 0, QString(), QString());
    m.l.MeldungenSammeln = false;
    if (schritt)
        schritt("dateninout");
    Schnittstelle(m, 1);
    if (schritt)
        schritt("schnittstelle");
    GesammelteMeldungenZeigen(m);
}

void Hauptschleife(Modul& m) {
    HauptschleifeBeginnen(m);
    // Blocks until the next event: an idle module costs nothing beyond its timers.
    while (!m.l.ProgrammEnde && m.ansicht->hauptfensterOffen())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // However the loop ended, the telephone system gets its sign-off before the link goes,
    // and no retry opens it again on the way out.
    m.leitung->abmelden(QStringLiteral("Hauptfenster geschlossen"));
    Beenden(m, 6);
}

} // namespace ostra
