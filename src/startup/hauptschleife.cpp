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

    Beenden(m, 6);
    if (m.v.PortHandle > -1) {
        m.d.seriell->_lclose(m.v.PortHandle);
        m.v.PortHandle = -1;
    }
}

} // namespace ostra
