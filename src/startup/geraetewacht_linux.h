// The device watch over inotify: one descriptor for the whole run (made at the first watch),
// one watch per directory, read from the event loop through a QSocketNotifier. Stopping
// removes the watches and quiets the notifier; nothing is made or freed per retry. Only entries appearing,
// going or being renamed in the watched directories count (IN_CREATE, IN_DELETE, IN_MOVED_TO, IN_MOVED_FROM,
// IN_ATTRIB for a node whose mode changes when udev grants access); what one read brings
// is one call back. A network port's connection that is made or fails counts the same way
// (auchBeobachten).
#pragma once

#include "foundation/posix.h"
#include "port/geraetewacht.h"

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace ostra {

class InotifyGeraetewacht : public IGeraetewacht {
public:
    InotifyGeraetewacht();
    ~InotifyGeraetewacht() override;
    InotifyGeraetewacht(const InotifyGeraetewacht&) = delete;
    InotifyGeraetewacht& operator=(const InotifyGeraetewacht&) = delete;

    void beobachten(const std::vector<Pfad>& verzeichnisse, std::function<void()> beiAenderung) override;
    void beenden() override;
    // One more sign that the device may be back: `fd` becomes readable (a network port's
    // connection has been made, or has failed). While the watch runs it counts as a change,
    // after `quittieren` has read it empty; what it says while none runs waits for the next.
    void auchBeobachten(int fd, std::function<void()> quittieren);
    // The directories watched now (for tests).
    const std::vector<Pfad>& beobachtet() const { return beobachtet_; }

private:
    void lesen();

    Deskriptor fd_;
    std::unique_ptr<QSocketNotifier> melder_;
    std::unique_ptr<QSocketNotifier> zusatz_;
    std::function<void()> quittieren_;
    std::vector<Pfad> beobachtet_;
    std::vector<int> watches_;
    std::function<void()> beiAenderung_;
};

} // namespace ostra
