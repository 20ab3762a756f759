#include "startup/prozeduren.h"

#include "window/frm1.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ostra {

void Hauptschleife(Modul& m) {
    DatenInOut(m, 1, 0, QString(), QString());
    Schnittstelle(m, 1);

    // Blocks until the next event: an idle module costs nothing beyond its timers.
    while (!m.l.ProgrammEnde && m.frm1 && m.frm1->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // However the loop ended, the telephone system gets its sign-off before the link goes.
    if (m.v.PortOffen) {
        Schnittstelle(m, 2);
        m.v.PortOffen = false;
    }
    Beenden(m, 6);
    if (m.v.PortHandle > -1) {
        m.d.seriell->_lclose(m.v.PortHandle);
        m.v.PortHandle = -1;
    }
}

} // namespace ostra
