// The notification-area icon. It only shows that the module runs: no menu, and clicks on
// it do nothing (a minimised window stays minimised). An icon is known by the window and
// number it was added with; adding the same pair twice, like removing an unknown one, is
// refused with 0.
#include "window/fenster.h"

#include <QSystemTrayIcon>

namespace ostra {

namespace {
constexpr int kTippZeichen = 63; // the tip's room in the notification area's record
}

int TrayIcon_Add(Fenster& f, quintptr fenster, int nummer, const QIcon& icon, const QString& tipp) {
    const auto schluessel = std::make_pair(fenster, nummer);
    if (!QSystemTrayIcon::isSystemTrayAvailable() || f.trayIcons.count(schluessel))
        return 0;
    auto symbol = std::make_unique<QSystemTrayIcon>(icon);
    symbol->setToolTip(tipp.left(kTippZeichen));
    symbol->show();
    f.trayIcons[schluessel] = std::move(symbol);
    return 1;
}

int TrayIcon_Delete(Fenster& f, quintptr fenster, int nummer) {
    return f.trayIcons.erase(std::make_pair(fenster, nummer)) ? 1 : 0;
}

} // namespace ostra
