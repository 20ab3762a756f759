#include "startup/geraetewacht_linux.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace ostra {

namespace {
constexpr uint32_t kEreignisse = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR;
} // namespace

InotifyGeraetewacht::InotifyGeraetewacht() = default;

InotifyGeraetewacht::~InotifyGeraetewacht() {
    beenden();
}

void InotifyGeraetewacht::beobachten(const QStringList& verzeichnisse, std::function<void()> beiAenderung) {
    if (verzeichnisse == beobachtet_ && fd_) {
        beiAenderung_ = std::move(beiAenderung);
        return;
    }
    beenden();
    beiAenderung_ = std::move(beiAenderung);
    fd_ = Deskriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_)
        return;
    for (const QString& v : verzeichnisse) {
        // A directory that is missing now is skipped: its parent is watched where it matters.
        if (inotify_add_watch(fd_.fd(), QFile::encodeName(v).constData(), kEreignisse) >= 0)
            beobachtet_ << v;
    }
    melder_ = std::make_unique<QSocketNotifier>(fd_.fd(), QSocketNotifier::Read);
    QObject::connect(melder_.get(), &QSocketNotifier::activated, [this] { lesen(); });
}

void InotifyGeraetewacht::beenden() {
    // Also called from inside the notifier's own signal: it goes once that has returned.
    if (melder_) {
        melder_->setEnabled(false);
        melder_.release()->deleteLater();
    }
    fd_ = Deskriptor();
    beobachtet_.clear();
    beiAenderung_ = nullptr;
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
