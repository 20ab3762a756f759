#include "startup/geraetewacht_linux.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <map>

namespace ostra {

namespace {
constexpr uint32_t kEreignisse = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB |
                                 IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR;
constexpr uint32_t kOrdnerWeg = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;
// A node watched itself: its rights, a holder's close, its going.
constexpr uint32_t kKnoten = IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

InotifyGeraetewacht::InotifyGeraetewacht(Sammelmelder& sammel) : sammel_(sammel) {}

InotifyGeraetewacht::~InotifyGeraetewacht() = default;

void InotifyGeraetewacht::zusatzSetzen(bool an) {
    if (!an) {
        zusatz_.loesen();
        return;
    }
    if (zusatz_ || zusatzFd_ < 0)
        return;
    zusatz_ = sammel_.anmelden(zusatzFd_, [this] {
        if (quittieren_)
            quittieren_();
        if (beiAenderung_) {
            auto aufgabe = beiAenderung_;
            aufgabe();
        }
    });
}

void InotifyGeraetewacht::auchBeobachten(int fd, std::function<void()> quittieren) {
    zusatzSetzen(false);
    quittieren_ = std::move(quittieren);
    zusatzFd_ = fd;
    zusatzSetzen(beiAenderung_ != nullptr);
}

std::vector<Pfad> InotifyGeraetewacht::beobachtet() const {
    std::vector<Pfad> ordner;
    for (const auto& [wd, o] : watches_)
        ordner.push_back(o.pfad);
    return ordner;
}

bool InotifyGeraetewacht::beobachten(const Wachweg& weg, std::function<void()> beiAenderung) {
    beiAenderung_ = std::move(beiAenderung);
    zusatzSetzen(true);
    if (!fd_) {
        fd_ = Deskriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_)
            return false;
    }
    // What the owner's own attempt left (its open and close of the device) is no news.
    verwerfen();
    std::map<Pfad, std::vector<Wachpunkt>> nachOrdner;
    std::map<int, Ordner> neu;
    bool alle = true;
    for (const Wachpunkt& p : weg) {
        if (!p.knoten) {
            nachOrdner[p.ordner].push_back(p);
            continue;
        }
        // The node itself, not its folder: only what happens to it comes.
        const Pfad knoten = p.ordner / p.name;
        const int wd = inotify_add_watch(fd_.fd(), knoten.c_str(), kKnoten);
        if (wd < 0) {
            // Gone meanwhile, or not ours to read yet (inotify asks for that): its folder hears
            // it come back, or its rights change.
            nachOrdner[p.ordner].push_back(p);
            continue;
        }
        neu[wd] = Ordner{knoten, {}, true};
    }
    for (const auto& [ordner, namen] : nachOrdner) {
        // A folder already watched keeps its watch (the same descriptor comes back), and with
        // it what happened there since the last look.
        const int wd = inotify_add_watch(fd_.fd(), ordner.c_str(), kEreignisse);
        if (wd < 0) {
            alle = false;
            continue;
        }
        Ordner& o = neu[wd]; // two ways to one folder (a linked folder) share one watch
        if (o.pfad.leer())
            o.pfad = ordner;
        o.namen.insert(o.namen.end(), namen.begin(), namen.end());
    }
    for (const auto& [wd, o] : watches_)
        if (neu.count(wd) == 0)
            inotify_rm_watch(fd_.fd(), wd);
    watches_ = std::move(neu);
    if (watches_.empty())
        inotify_.loesen();
    else if (!inotify_)
        inotify_ = sammel_.anmelden(fd_.fd(), [this] { lesen(); });
    return alle && (watches_.empty() || inotify_);
}

void InotifyGeraetewacht::beenden() {
    beiAenderung_ = nullptr;
    zusatzSetzen(false);
    if (!fd_)
        return;
    for (const auto& [wd, o] : watches_)
        inotify_rm_watch(fd_.fd(), wd);
    watches_.clear();
    verwerfen();
    inotify_.loesen();
}

void InotifyGeraetewacht::verwerfen() {
    if (!fd_)
        return;
    alignas(inotify_event) char puffer[4096];
    while (ohneUnterbrechung([&] { return ::read(fd_.fd(), puffer, sizeof puffer); }) > 0) {
    }
}

bool InotifyGeraetewacht::betrifft(const Ordner& ordner, QByteArrayView name) const {
    for (const Wachpunkt& p : ordner.namen)
        if (name == QByteArrayView(p.name) || (p.ohneFall && gleicherNameOhneFall(name, p.name)))
            return true;
    return false;
}

void InotifyGeraetewacht::lesen() {
    alignas(inotify_event) char puffer[4096];
    bool betroffen = false;
    ssize_t n = 0;
    while ((n = ohneUnterbrechung([&] { return ::read(fd_.fd(), puffer, sizeof puffer); })) > 0) {
        for (ssize_t i = 0; i + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(puffer + i);
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if ((e->mask & IN_Q_OVERFLOW) != 0) {
                betroffen = true; // events were lost: any of them may have been ours
                continue;
            }
            const auto it = watches_.find(e->wd);
            if (it == watches_.end())
                continue;
            if (it->second.knoten || (e->mask & kOrdnerWeg) != 0 ||
                (e->len > 0 && betrifft(it->second, QByteArrayView(e->name, qstrnlen(e->name, e->len)))))
                betroffen = true;
        }
    }
    if (betroffen && beiAenderung_) {
        // The call may watch anew or stop watching: it runs from a copy of its own.
        auto aufgabe = beiAenderung_;
        aufgabe();
    }
}

bool InotifyGeraetewacht::verbindungBeobachten(int melder, std::function<void()> beiVerlust) {
    verbindungBeenden();
    if (melder < 0)
        return false;
    verlust_ = sammel_.anmelden(melder, [this] {
        // Once: the descriptor stays readable until the owner lets the device go.
        verlust_.loesen();
        auto aufgabe = std::move(beiVerlust_);
        beiVerlust_ = nullptr;
        if (aufgabe)
            aufgabe();
    });
    if (!verlust_)
        return false;
    beiVerlust_ = std::move(beiVerlust);
    return true;
}

void InotifyGeraetewacht::verbindungBeenden() {
    beiVerlust_ = nullptr;
    // Before the owner closes it: a set keeps a descriptor that another holder still shares.
    verlust_.loesen();
}

} // namespace ostra
