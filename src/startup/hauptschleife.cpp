#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "serial/leitung.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ostra {

void Hauptschleife(Modul& m) {
    DatenInOut(m, 1, 0, QString(), QString());
    Schnittstelle(m, 1);

    // Blocks until the next event: an idle module costs nothing beyond its timers.
    while (!m.l.ProgrammEnde && m.ansicht->hauptfensterOffen())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // No retry may open the link again on the way out.
    Leitung(m).neuversuchAnhalten(false);

    // However the loop ended, the telephone system gets its sign-off before the link goes.
    if (m.v.PortOffen) {
        Schnittstelle(m, 2);
        m.v.PortOffen = false;
    }
    Beenden(m, 6);
    Leitung(m).loslassen();
}

} // namespace ostra
