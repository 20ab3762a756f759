/*
 * Destroys the tray icons, frm2 and frm1 in that order, where their types are complete.
 */
#include "startup/modul.h"

#include "window/frm1.h"
#include "window/frm2.h"

#include <QSystemTrayIcon>

namespace ostra {

Modul::Modul(Dienste dienste) : d(dienste) {}

Modul::~Modul() {
    trayIcons.clear();
    frm2.reset();
    frm1.reset();
}

} // namespace ostra
