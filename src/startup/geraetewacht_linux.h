// The device watch over inotify and a socket notifier.
//
// One inotify descriptor for the whole run (made at the first watch), one watch per folder on
// the link's way, read from the event loop through a QSocketNotifier. An event counts only
// when it names one of the names watched in its folder (created, removed, renamed in or out,
// rights changed, closed by a program: IN_CREATE, IN_DELETE, IN_MOVED_*, IN_ATTRIB,
// IN_CLOSE_*), or when a watched folder itself goes; what one read brings is one call back.
// A node that is there is watched itself rather than its folder (/dev/pts, where every
// terminal of the machine comes and goes, would wake the module for each).
// A new watch lets go of the folders no longer on the way and forgets what was queued before
// it: the owner's own open and close of the device, just tried, are no news.
//
// The held device's loss descriptor (an epoll set from the port) calls once and then keeps
// quiet until it is asked again. A network port's connection that is made or fails counts as
// a change of the names (auchBeobachten).
//
// The event loop waits on every descriptor it watches at each of its wake-ups, the idle
// second's tick included: the three of the watch (inotify, the loss descriptor, the network
// port's notice) sit in one epoll set of its own, and only that one is handed to the loop.
// A member is in the set only while it is watched; one that has spoken and is not read empty
// (the loss descriptor stays readable until the device is let go) leaves the set at once, or
// the loop would wake again and again.
#pragma once

#include "foundation/posix.h"
#include "port/geraetewacht.h"

#include <QObject>

#include <map>
#include <memory>

class QSocketNotifier;

namespace ostra {

class InotifyGeraetewacht : public IGeraetewacht {
public:
    InotifyGeraetewacht();
    ~InotifyGeraetewacht() override;
    InotifyGeraetewacht(const InotifyGeraetewacht&) = delete;
    InotifyGeraetewacht& operator=(const InotifyGeraetewacht&) = delete;

    bool beobachten(const Wachweg& weg, std::function<void()> beiAenderung) override;
    void beenden() override;
    bool verbindungBeobachten(int melder, std::function<void()> beiVerlust) override;
    void verbindungBeenden() override;
    // One more sign that the device may be back: `fd` becomes readable (a network port's
    // connection has been made, or has failed). While the watch runs it counts as a change,
    // after `quittieren` has read it empty; what it says while none runs waits for the next.
    void auchBeobachten(int fd, std::function<void()> quittieren);
    // The folders watched now (for tests).
    std::vector<Pfad> beobachtet() const;

private:
    struct Ordner {
        Pfad pfad;
        std::vector<Wachpunkt> namen;
        bool knoten = false; // a node watched itself: every event counts
    };
    // A descriptor of the set: its number, and whether it is in the set now.
    struct Glied {
        int fd = -1;
        bool drin = false;
    };
    bool sammelnBereit();
    void setzen(Glied& glied, bool an);
    void aufgewacht();
    void lesen();
    bool betrifft(const Ordner& ordner, QByteArrayView name) const;
    void verwerfen();

    Deskriptor sammel_; // the epoll set the event loop waits on
    std::unique_ptr<QSocketNotifier> melder_;

    Deskriptor fd_; // inotify
    Glied inotify_;
    std::map<int, Ordner> watches_; // by watch descriptor
    Glied zusatz_;
    std::function<void()> quittieren_;
    std::function<void()> beiAenderung_;

    Glied verlust_;
    std::function<void()> beiVerlust_;
};

} // namespace ostra
