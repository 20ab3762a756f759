// The desktop portal's logout monitor (org.freedesktop.portal.Inhibit), for sessions
// where the module runs natively on Wayland and Qt has no session management: the portal
// tells a monitoring program that the session is about to end (its state "query end"),
// and the program answers with QueryEndResponse.
//
// When the portal asks, the logout is held (an Inhibit of the logout for as long as the
// question runs), the portal gets its answer at once, and then `fragen` runs: the module's
// answer to the session's query. Without a session bus or a portal nothing happens.
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

namespace ostra {

class Abmeldeportal : public QObject {
    Q_OBJECT
public:
    // `fragen` asks the module's question; `laeuft` is told that the session goes on (a
    // logout was called off).
    Abmeldeportal(std::function<void()> fragen, std::function<void()> laeuft, QObject* eltern = nullptr);

    // Whether the portal took the monitor (known a moment after the start).
    bool ueberwacht() const { return ueberwacht_; }

private slots:
    // StateChanged(o session_handle, a{sv} state)
    void zustandGeaendert(const QDBusMessage& nachricht);

private:
    void ueberwachen();

    std::function<void()> fragen_;
    std::function<void()> laeuft_;
    bool ueberwacht_ = false;
};

} // namespace ostra
