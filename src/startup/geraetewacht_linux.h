// The device watch over inotify.
//
// One inotify descriptor for the whole run (made at the first watch), one watch per folder on
// the link's way, read from the event loop. An event counts only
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
// The three descriptors (inotify, the loss descriptor, the network port's notice) are read
// through the module's Sammelmelder, each only while it is watched; the loss descriptor, which
// stays readable until the device is let go, leaves it in its call.
#pragma once

#include "foundation/posix.h"
#include "port/geraetewacht.h"
#include "startup/sammelmelder_linux.h"

#include <QByteArrayView>

#include <functional>
#include <map>
#include <memory>

namespace ostra {

class InotifyGeraetewacht : public IGeraetewacht {
public:
    explicit InotifyGeraetewacht(Sammelmelder& sammel);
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
    void zusatzSetzen(bool an);
    void lesen();
    bool betrifft(const Ordner& ordner, QByteArrayView name) const;
    void verwerfen();

    Sammelmelder& sammel_;
    Deskriptor fd_; // inotify
    Sammelmelder::Anmeldung inotify_;
    std::map<int, Ordner> watches_; // by watch descriptor
    int zusatzFd_ = -1;
    Sammelmelder::Anmeldung zusatz_;
    std::function<void()> quittieren_;
    std::function<void()> beiAenderung_;

    Sammelmelder::Anmeldung verlust_;
    std::function<void()> beiVerlust_;
};

} // namespace ostra
