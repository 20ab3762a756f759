// The notification-area icon. It only shows that the module runs: no menu, and clicks on
// it do nothing (a minimised window stays minimised). An icon is known by the window and
// number it was added with; adding the same pair twice, like removing an unknown one, is
// refused with 0.
//
// A notification area may come after the module (the session's autostart race, a panel
// that is restarted): the icon is kept and shown also without one. Qt hands it to the XEmbed
// area that takes the tray selection later; the module's own StatusNotifier item goes to
// each StatusNotifier watcher that takes its name on the session bus, first or again. The
// add answers 1 for an icon it keeps, 0 for a pair it already has; the icon is shown in the
// next turn of the event loop (TraySymbol, window/fenster.h).
#include "window/fenster.h"

#include "window/statusnotifier_qt.h"

#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ostra {

namespace {
constexpr int kTippZeichen = 63; // the tip's room in the notification area's record
}

int TrayIcon_Add(Fenster& f, quintptr fenster, int nummer, const QIcon& icon, const QString& tipp) {
    const auto schluessel = std::make_pair(fenster, nummer);
    if (f.trayIcons.count(schluessel))
        return 0;
    auto symbol = std::make_unique<TraySymbol>(icon, tipp.left(kTippZeichen));
    // Making and showing Qt's icon asks the desktop for its notification area, on the
    // session bus and on the display, and waits for the answers; the telephone system's ACK
    // need not wait for them. The icon is shown in the next turn of the event loop, after
    // the port's open.
    TraySymbol* zeigen = symbol.get();
    QTimer::singleShot(0, zeigen, [zeigen] { zeigen->zeigen(); });
    f.trayIcons[schluessel] = std::move(symbol);
    return 1;
}

TraySymbol::TraySymbol(const QIcon& icon, const QString& tipp) : icon_(icon), tipp_(tipp) {}

TraySymbol::~TraySymbol() = default;

void TraySymbol::zeigen() {
    gezeigt_ = true;
    if (!sni_) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            sni_ = std::make_unique<StatusNotifierEintrag>(icon_, bus);
            sni_->setTipp(tipp_);
            connect(sni_.get(), &StatusNotifierEintrag::geaendert, this, &TraySymbol::abgleichen);
        }
    }
    abgleichen();
}

// Qt decides once per run, when its first icon is made, whether its icons go to a
// StatusNotifier tray; it is made only while there is none, so its icons stay XEmbed ones and
// never stand beside the module's item.
void TraySymbol::abgleichen() {
    if (!gezeigt_ || (sni_ && !sni_->entschieden()))
        return;
    if (sni_ && sni_->gezeigt()) {
        if (qt_)
            qt_->hide();
        return;
    }
    if (!qt_) {
        qt_ = std::make_unique<QSystemTrayIcon>(icon_);
        qt_->setToolTip(tipp_);
    }
    qt_->show();
}

void TraySymbol::setToolTip(const QString& tipp) {
    tipp_ = tipp;
    if (qt_)
        qt_->setToolTip(tipp_);
    if (sni_)
        sni_->setTipp(tipp_);
}

bool TraySymbol::isVisible() const {
    return (sni_ && sni_->gezeigt()) || (qt_ && qt_->isVisible());
}

int TrayIcon_Delete(Fenster& f, quintptr fenster, int nummer) {
    return f.trayIcons.erase(std::make_pair(fenster, nummer)) ? 1 : 0;
}

} // namespace ostra
