#include "port/port_linux.h"

#include "foundation/pfad.h"
#include "foundation/posix.h"
#include "port/geraetepruefung.h"
#include "port/halter.h"
#include "port/termios_abbild.h"
#include "port/termios_zwei.h"

#include "port/uucp_sperre.h"

#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>

namespace ostra {
namespace {

using Uhr = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Deadlines beyond this are as good as none; the bound keeps the arithmetic finite.
constexpr int64_t LaengsteFrist = 24LL * 3600 * 1000;

QString halterText(pid_t pid, const QByteArray& name) {
    return QStringLiteral("PID %1 (%2)").arg(pid).arg(QString::fromLocal8Bit(name));
}

// Whether the descriptor held and the path's target now are the same device: the same node
// (device and inode of the file system) and, for a device node, the same device number.
bool dasselbeGeraet(const struct stat& gehalten, const struct stat& jetzt) {
    return gehalten.st_dev == jetzt.st_dev && gehalten.st_ino == jetzt.st_ino &&
           gehalten.st_rdev == jetzt.st_rdev;
}

QString belegtText(const Pfad& pfad) {
    QString text = systemText(EBUSY);
    struct stat geraet {};
    if (stat(pfad.c_str(), &geraet) == 0) {
        // The first three holders (port/halter.h): those with a lock first.
        QStringList halter;
        for (const Halter& h : halterFinden(geraet)) {
            if (halter.size() == 3)
                break;
            halter.append(halterText(h.pid, h.name));
        }
        if (!halter.isEmpty())
            text += QStringLiteral(", belegt von ") + halter.join(QStringLiteral(", "));
    }
    return text;
}

// Remaining time to `frist` in whole milliseconds, rounded up so a poll never ends early.
int restZeit(Uhr::time_point frist) {
    const auto rest = std::chrono::ceil<milliseconds>(frist - Uhr::now()).count();
    return static_cast<int>(std::clamp<int64_t>(rest, 0, INT32_MAX));
}

} // namespace

struct LinuxPort::Port {
    Deskriptor geraet;
    // An epoll set that holds the device for hang-up and error only (no EPOLLIN: bytes the
    // telephone system sends stay unread and wake nobody); readable once the device is lost.
    Deskriptor verlust;
    Pfad pfad;
    Pfad knoten;           // the device node the path ended at
    bool terminal = false; // the device's settings could be read and the line made raw
    int terminalFehler = 0;
    termios original{};
    bool angehalten = false; // we held our own output
    QByteArray sperre;       // our UUCP lock file, when we made one

    explicit Port(Deskriptor d) : geraet(std::move(d)) {}
    ~Port() {
        const int fd = geraet.fd();
        if (terminal) {
            if (angehalten)
                tcflow(fd, TCOON);
            // Output that a peer still holds back would make close() wait for it, for as long
            // as the driver's closing_wait (30 s on a UART). What is merely on its way in the
            // hardware may finish.
            int wartend = 0;
            if (ioctl(fd, TIOCOUTQ, &wartend) == 0 && wartend > 0)
                tcflush(fd, TCOFLUSH);
            ioctl(fd, TIOCNXCL);
            ohneUnterbrechung([&] { return tcsetattr(fd, TCSANOW, &original); });
        }
        flock(fd, LOCK_UN);
        uucpSperreLoesen(sperre);
    }

    PortErgebnis fehlschlag(int nummer) const {
        return PortErgebnis::Fehlschlag(nummer, pfad.anzeige() + QStringLiteral(": ") + systemText(nummer));
    }
};

LinuxPort::LinuxPort(Pfad sperrVerzeichnis, QByteArray sysWurzel)
    : sperrVerzeichnis_(std::move(sperrVerzeichnis)), sysWurzel_(std::move(sysWurzel)) {}
LinuxPort::~LinuxPort() = default;

PortErgebnis LinuxPort::oeffnen(const Pfad& pfad, int& handle) {
    handle = -1;
    const QString name = pfad.anzeige();
    // Only a terminal is opened at all: a plain file, a FIFO, a disk or a watchdog behind the
    // name is refused before anything acts on it, with the reason what it is.
    QString grund;
    Deskriptor geraet = terminalOeffnen(pfad, O_RDWR | O_NOCTTY | O_NONBLOCK, grund, sysWurzel_);
    if (!geraet) {
        const int nummer = errno;
        return PortErgebnis::Fehlschlag(nummer, name + QStringLiteral(": ") +
                                                    (nummer == EBUSY ? belegtText(pfad) : grund));
    }
    if (ohneUnterbrechung([&] { return flock(geraet.fd(), LOCK_EX | LOCK_NB); }) != 0) {
        const int nummer = errno;
        return PortErgebnis::Fehlschlag(nummer,
                                        name + QStringLiteral(": ") +
                                            (nummer == EWOULDBLOCK ? belegtText(pfad) : systemText(nummer)));
    }

    const int fd = geraet.fd();
    auto neu = std::make_unique<Port>(std::move(geraet));
    neu->pfad = pfad;

    // The UUCP lock, for the programs that do not lock the device itself.
    char aufgeloest[PATH_MAX];
    struct stat st {};
    if (::realpath(pfad.c_str(), aufgeloest) != nullptr && ::fstat(fd, &st) == 0) {
        neu->knoten = Pfad(QByteArray(aufgeloest));
        const UucpSperre s = uucpSperreNehmen(sperrVerzeichnis_.bytes(), aufgeloest, st);
        switch (s.art) {
        case UucpSperre::Art::Gehalten:
            neu->sperre = s.datei;
            break;
        case UucpSperre::Art::Belegt:
            return PortErgebnis::Fehlschlag(EBUSY, name + QStringLiteral(": ") + systemText(EBUSY) +
                                                       QStringLiteral(", belegt von ") +
                                                       halterText(s.halter, prozessName(s.halter)));
        case UucpSperre::Art::OhneSperre:
            if (!ohneSperreGemeldet_ && hinweis_) {
                ohneSperreGemeldet_ = true;
                hinweis_(QStringLiteral("Keine UUCP-Sperrdatei in %1: %2")
                             .arg(sperrVerzeichnis_.anzeige(), systemText(s.fehler)));
            }
            break;
        case UucpSperre::Art::KeinGeraet:
            break;
        }
    }
    if (tcgetattr(fd, &neu->original) == 0) {
        termios t = neu->original;
        abbild::roh(t);
        if (ohneUnterbrechung([&] { return tcsetattr(fd, TCSANOW, &t); }) == 0) {
            neu->terminal = true;
            ioctl(fd, TIOCEXCL);
        } else {
            neu->terminalFehler = errno;
        }
    } else {
        neu->terminalFehler = errno;
    }
    neu->verlust = Deskriptor(epoll_create1(EPOLL_CLOEXEC));
    if (neu->verlust) {
        epoll_event e{};
        e.events = EPOLLRDHUP | EPOLLHUP | EPOLLERR;
        e.data.fd = fd;
        if (epoll_ctl(neu->verlust.fd(), EPOLL_CTL_ADD, fd, &e) != 0)
            neu->verlust = Deskriptor();
    }
    ports_[fd] = std::move(neu);
    handle = fd;
    return {};
}

LinuxPort::Port* LinuxPort::finden(int handle) {
    const auto it = ports_.find(handle);
    return it == ports_.end() ? nullptr : it->second.get();
}

int LinuxPort::verlustMelder(int handle) const {
    const auto it = ports_.find(handle);
    return it == ports_.end() ? -1 : it->second->verlust.fd();
}

QString LinuxPort::geraetName(int handle) const {
    const auto it = ports_.find(handle);
    if (it == ports_.end())
        return {};
    return (it->second->knoten.leer() ? it->second->pfad : it->second->knoten).anzeige();
}

PortErgebnis LinuxPort::schliessen(int handle) {
    return ports_.erase(handle) == 1 ? PortErgebnis{} : PortErgebnis::UnbekannterHandle();
}

PortErgebnis LinuxPort::pruefen(int handle, const Pfad& pfad) {
    Port* port = finden(handle);
    if (port == nullptr)
        return PortErgebnis::UnbekannterHandle();
    const int fd = port->geraet.fd();
    // The same events as the loss watch's epoll set, so that what wakes it is seen here.
    pollfd p{fd, POLLRDHUP, 0};
    if (ohneUnterbrechung([&] { return poll(&p, 1, 0); }) > 0 &&
        (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0)
        return PortErgebnis::Fehlschlag(EIO, QStringLiteral("%1: Gerät getrennt (%2)")
                                                 .arg(port->pfad.anzeige(), (p.revents & POLLHUP) != 0
                                                                                ? QStringLiteral("aufgelegt")
                                                                                : systemText(EIO)));
    if (pfad.leer())
        return {};
    struct stat gehalten {};
    struct stat jetzt {};
    if (fstat(fd, &gehalten) != 0)
        return port->fehlschlag(errno);
    if (stat(pfad.c_str(), &jetzt) != 0) {
        const int nummer = errno;
        return PortErgebnis::Fehlschlag(ENODEV,
                                        QStringLiteral("%1: %2").arg(pfad.anzeige(), systemText(nummer)));
    }
    if (!dasselbeGeraet(gehalten, jetzt))
        return PortErgebnis::Fehlschlag(
            ENODEV, QStringLiteral("%1 führt jetzt zu einem anderen Gerät").arg(pfad.anzeige()));
    return {};
}

PortErgebnis LinuxPort::einstellen(int handle, const std::optional<DCB>& dcb) {
    Port* port = finden(handle);
    if (port == nullptr)
        return PortErgebnis::UnbekannterHandle();
    if (!port->terminal)
        return PortErgebnis::Fehlschlag(ENOTTY,
                                        QStringLiteral("%1 ist keine serielle Schnittstelle: %2")
                                            .arg(port->pfad.anzeige(), systemText(port->terminalFehler)));
    if (!dcb)
        return {};
    const int fd = port->geraet.fd();
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return port->fehlschlag(errno);
    std::optional<uint32_t> sonderRate;
    if (!abbild::anwenden(t, *dcb, sonderRate))
        return port->fehlschlag(EINVAL);
    if (ohneUnterbrechung([&] { return tcsetattr(fd, TCSANOW, &t); }) != 0)
        return port->fehlschlag(errno);
    if (sonderRate && !abbild::sonderRateSetzen(fd, *sonderRate))
        return port->fehlschlag(errno);
    return {};
}

PortErgebnis LinuxPort::dtr(int handle, bool an) {
    Port* port = finden(handle);
    if (port == nullptr)
        return PortErgebnis::UnbekannterHandle();
    if (!port->terminal)
        return port->fehlschlag(ENOTTY);
    const int dtr = TIOCM_DTR;
    if (ioctl(port->geraet.fd(), an ? TIOCMBIS : TIOCMBIC, &dtr) != 0)
        return port->fehlschlag(errno);
    return {};
}

PortErgebnis LinuxPort::anhalten(int handle, bool an) {
    Port* port = finden(handle);
    if (port == nullptr)
        return PortErgebnis::UnbekannterHandle();
    if (!port->terminal)
        return port->fehlschlag(ENOTTY);
    // TCOOFF holds our output; TCIOFF would send an XOFF byte to the peer instead.
    if (tcflow(port->geraet.fd(), an ? TCOOFF : TCOON) != 0)
        return port->fehlschlag(errno);
    port->angehalten = an;
    return {};
}

Geschrieben LinuxPort::schreiben(int handle, const QByteArray& daten, int64_t fristMs) {
    Port* port = finden(handle);
    if (port == nullptr)
        return {0, PortErgebnis::UnbekannterHandle()};
    const int fd = port->geraet.fd();
    const int laenge = static_cast<int>(std::min<qsizetype>(daten.size(), INT32_MAX));
    const auto frist = Uhr::now() + milliseconds(std::clamp<int64_t>(fristMs, 0, LaengsteFrist));
    int geschrieben = 0;
    while (geschrieben < laenge) {
        const ssize_t n = ohneUnterbrechung([&] {
            return ::write(fd, daten.constData() + geschrieben, static_cast<size_t>(laenge - geschrieben));
        });
        if (n > 0) {
            geschrieben += static_cast<int>(n);
            continue;
        }
        // The one place where a full or held line is waited out.
        if (n < 0 && errno != EAGAIN)
            return {geschrieben, port->fehlschlag(errno)};
        if (restZeit(frist) == 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        // After a signal the wait goes on only for what is left of the deadline.
        const int r = ohneUnterbrechung([&] { return poll(&p, 1, restZeit(frist)); });
        if (r < 0)
            return {geschrieben, port->fehlschlag(errno)};
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return {geschrieben, port->fehlschlag((p.revents & POLLHUP) != 0 ? EIO : EBADF)};
    }
    if (!port->terminal)
        return {geschrieben, {}};
    // A UART takes the bytes into its buffer even while the peer holds XOFF; they count as
    // written only once they have left. Waiting for that has no event to poll, so look in
    // short steps until the deadline.
    int wartend = 0;
    while (ioctl(fd, TIOCOUTQ, &wartend) == 0 && wartend > 0 && restZeit(frist) > 0)
        poll(nullptr, 0, std::min(restZeit(frist), 1));
    if (wartend > 0) {
        tcflush(fd, TCOFLUSH);
        geschrieben -= std::min(wartend, geschrieben);
    }
    return {geschrieben, {}};
}

} // namespace ostra
