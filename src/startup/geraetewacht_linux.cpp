#include "startup/geraetewacht_linux.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace ostra {

namespace {
constexpr uint32_t kEreignisse = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR;
} // namespace

InotifyGeraetewacht::InotifyGeraetewacht() = default;

InotifyGeraetewacht::~InotifyGeraetewacht() {
    melder_.reset();
    zusatz_.reset();
}

void InotifyGeraetewacht::auchBeobachten(int fd, std::function<void()> quittieren) {
    quittieren_ = std::move(quittieren);
    zusatz_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    zusatz_->setEnabled(beiAenderung_ != nullptr);
    QObject::connect(zusatz_.get(), &QSocketNotifier::activated, [this] {
        if (quittieren_)
            quittieren_();
        if (beiAenderung_) {
            auto aufgabe = beiAenderung_;
            aufgabe();
        }
    });
}

void InotifyGeraetewacht::beobachten(const std::vector<Pfad>& verzeichnisse,
                                     std::function<void()> beiAenderung) {
    if (zusatz_)
        zusatz_->setEnabled(true);
    if (verzeichnisse == beobachtet_ && !watches_.empty()) {
        beiAenderung_ = std::move(beiAenderung);
        return;
    }
    beenden();
    beiAenderung_ = std::move(beiAenderung);
    if (zusatz_)
        zusatz_->setEnabled(true);
    if (!fd_) {
        fd_ = Deskriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_)
            return;
        melder_ = std::make_unique<QSocketNotifier>(fd_.fd(), QSocketNotifier::Read);
        QObject::connect(melder_.get(), &QSocketNotifier::activated, [this] { lesen(); });
    }
    for (const Pfad& v : verzeichnisse) {
        // A directory that is missing now is skipped: its parent is watched where it matters.
        const int wd = inotify_add_watch(fd_.fd(), v.c_str(), kEreignisse);
        if (wd >= 0) {
            watches_.push_back(wd);
            beobachtet_.push_back(v);
        }
    }
    melder_->setEnabled(true);
}

void InotifyGeraetewacht::beenden() {
    beiAenderung_ = nullptr;
    beobachtet_.clear();
    if (zusatz_)
        zusatz_->setEnabled(false);
    if (!fd_)
        return;
    for (const int wd : watches_)
        inotify_rm_watch(fd_.fd(), wd);
    watches_.clear();
    // What arrived before the end is no news for a later watch.
    alignas(inotify_event) char puffer[4096];
    while (ohneUnterbrechung([&] { return ::read(fd_.fd(), puffer, sizeof puffer); }) > 0) {
    }
    melder_->setEnabled(false);
}

void InotifyGeraetewacht::lesen() {
    alignas(inotify_event) char puffer[4096];
    bool etwas = false;
    while (ohneUnterbrechung([&] { return ::read(fd_.fd(), puffer, sizeof puffer); }) > 0)
        etwas = true;
    if (etwas && beiAenderung_) {
        // The call may watch anew or stop watching: it runs from a copy of its own.
        auto aufgabe = beiAenderung_;
        aufgabe();
    }
}

} // namespace ostra
