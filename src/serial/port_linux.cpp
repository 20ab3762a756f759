#include "serial/port_linux.h"

#include "diagnostics/fehler.h"
#include "serial/termios_abbild.h"
#include "serial/termios_zwei.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace ostra {
namespace {

using Uhr = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Without SetCommTimeouts a write still gets a deadline: the one the module sets.
constexpr uint32_t StandardProByte = 10;
constexpr uint32_t StandardKonstante = 10;
// Deadlines beyond this are as good as none; the bound keeps the arithmetic finite.
constexpr int64_t LaengsteFrist = 24LL * 3600 * 1000;

// The one place where an interrupted call is repeated.
template <class F> auto ohneUnterbrechung(F aufruf) {
    decltype(aufruf()) r;
    do {
        r = aufruf();
    } while (r == -1 && errno == EINTR);
    return r;
}

// The one place where errno becomes words.
QString systemText(int nummer) {
    char puffer[256];
    // GNU strerror_r: returns the text, in our buffer or a static one.
    return QString::fromLocal8Bit(strerror_r(nummer, puffer, sizeof puffer));
}

class Deskriptor {
public:
    explicit Deskriptor(int fd = -1) : fd_(fd) {}
    ~Deskriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Deskriptor(Deskriptor&& d) noexcept : fd_(std::exchange(d.fd_, -1)) {}
    Deskriptor& operator=(Deskriptor&&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

QString prozessName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return QString::fromLocal8Bit(name.c_str());
}

bool gleichesGeraet(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Who holds the device: first the flock holders, which are exact, then any other process
// with the device open (a program that uses TIOCEXCL alone).
QStringList halterFinden(const struct stat& geraet) {
    QStringList halter;
    std::ifstream locks("/proc/locks");
    for (std::string zeile; std::getline(locks, zeile);) {
        std::istringstream teile(zeile);
        std::string nr, art, beratend, modus, pid, ort;
        teile >> nr >> art;
        if (art == "->" || art != "FLOCK")
            continue;
        teile >> beratend >> modus >> pid >> ort;
        unsigned haupt = 0, neben = 0;
        unsigned long long inode = 0;
        if (std::sscanf(ort.c_str(), "%x:%x:%llu", &haupt, &neben, &inode) != 3)
            continue;
        if (makedev(haupt, neben) == geraet.st_dev && inode == geraet.st_ino)
            halter.append(QStringLiteral("PID %1 (%2)").arg(QString::fromStdString(pid), prozessName(pid)));
    }
    if (!halter.isEmpty())
        return halter;

    const std::string selbst = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return halter;
    while (const dirent* e = readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char z) { return std::isdigit(z) != 0; }) ||
            pid == selbst)
            continue;
        const std::string fdPfad = "/proc/" + pid + "/fd";
        DIR* fds = opendir(fdPfad.c_str());
        if (fds == nullptr)
            continue;
        bool gefunden = false;
        while (const dirent* f = readdir(fds)) {
            struct stat s {};
            if (f->d_name[0] != '.' && stat((fdPfad + "/" + f->d_name).c_str(), &s) == 0 &&
                gleichesGeraet(s, geraet)) {
                gefunden = true;
                break;
            }
        }
        closedir(fds);
        if (gefunden)
            halter.append(QStringLiteral("PID %1 (%2)").arg(QString::fromStdString(pid), prozessName(pid)));
        if (halter.size() == 3)
            break;
    }
    closedir(proc);
    return halter;
}

QString belegtText(const QByteArray& pfad) {
    QString text = systemText(EBUSY);
    struct stat geraet {};
    if (stat(pfad.constData(), &geraet) == 0) {
        const QStringList halter = halterFinden(geraet);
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

struct LinuxSeriell::Port {
    Deskriptor geraet;
    QString pfad;
    bool terminal = false; // the device's settings could be read and the line made raw
    int terminalFehler = 0;
    termios original{};
    uint32_t proByte = StandardProByte;
    uint32_t konstante = StandardKonstante;
    bool angehalten = false; // we held our own output (SETXOFF)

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
    }
};

LinuxSeriell::LinuxSeriell(std::function<QString()> basisPfad) : basisPfad_(std::move(basisPfad)) {}

LinuxSeriell::~LinuxSeriell() = default;

std::optional<int> LinuxSeriell::portNummer(const QString& name) {
    if (name.size() < 4 || name.size() > 6 || !name.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        return std::nullopt;
    int nummer = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const QChar z = name.at(i);
        if (z < u'0' || z > u'9' || (i == 3 && z == u'0'))
            return std::nullopt;
        nummer = nummer * 10 + (z.unicode() - u'0');
    }
    if (nummer < 1 || nummer > 255)
        return std::nullopt;
    return nummer;
}

QString LinuxSeriell::geraetePfad(const QString& name) const {
    const auto nummer = portNummer(name);
    if (!nummer)
        return {};
    const QString basis = basisPfad_ ? basisPfad_() : QString();
    if (!basis.isEmpty()) {
        const QString verweis = basis + QStringLiteral("/dosdevices/com") + QString::number(*nummer);
        struct stat s {};
        if (lstat(QFile::encodeName(verweis).constData(), &s) == 0)
            return verweis;
    }
    return QStringLiteral("/dev/ttyS") + QString::number(*nummer - 1);
}

int LinuxSeriell::_lopen(const QString& name, int modus) {
    const QString pfad = geraetePfad(name);
    if (pfad.isEmpty()) {
        fehler_ = QStringLiteral("„%1“: %2 (nur com1 bis com255)").arg(name, systemText(ENOENT));
        return -1;
    }
    int zugriff = O_RDWR;
    if (modus == 0)
        zugriff = O_RDONLY;
    else if (modus == 1)
        zugriff = O_WRONLY;
    const QByteArray roh = QFile::encodeName(pfad);
    Deskriptor geraet(ohneUnterbrechung(
        [&] { return ::open(roh.constData(), zugriff | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (geraet.fd() < 0) {
        const int nummer = errno;
        fehler_ = pfad + QStringLiteral(": ") + (nummer == EBUSY ? belegtText(roh) : systemText(nummer));
        return -1;
    }
    if (ohneUnterbrechung([&] { return flock(geraet.fd(), LOCK_EX | LOCK_NB); }) != 0) {
        const int nummer = errno;
        fehler_ =
            pfad + QStringLiteral(": ") + (nummer == EWOULDBLOCK ? belegtText(roh) : systemText(nummer));
        return -1;
    }

    const int fd = geraet.fd();
    auto neu = std::make_unique<Port>(std::move(geraet));
    neu->pfad = pfad;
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
    ports_[fd] = std::move(neu);
    fehler_.clear();
    return fd;
}

LinuxSeriell::Port* LinuxSeriell::finden(int handle) {
    const auto it = ports_.find(handle);
    return it == ports_.end() ? nullptr : it->second.get();
}

int LinuxSeriell::_lclose(int handle) {
    return ports_.erase(handle) == 1 ? 0 : -1;
}

namespace {

// A device that opened but whose terminal settings could not be read is no serial line: the
// first configuration call says so with failure 15, which the caller's trap reports.
void terminalVerlangen(bool terminal, const QString& pfad, int terminalFehler) {
    if (!terminal)
        ausloesen(
            fehlernummer::PortEinrichtung,
            QStringLiteral("%1 ist keine serielle Schnittstelle: %2").arg(pfad, systemText(terminalFehler)));
}

} // namespace

bool LinuxSeriell::SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) {
    Port* port = finden(handle);
    if (port == nullptr)
        return false;
    terminalVerlangen(port->terminal, port->pfad, port->terminalFehler);
    port->proByte = zeiten.WriteTotalTimeoutMultiplier;
    port->konstante = zeiten.WriteTotalTimeoutConstant;
    if (port->proByte == 0 && port->konstante == 0) {
        // Windows would wait without end; a window must not.
        port->proByte = StandardProByte;
        port->konstante = StandardKonstante;
    }
    return true;
}

bool LinuxSeriell::SetCommState(int handle, const DCB& dcb) {
    Port* port = finden(handle);
    if (port == nullptr)
        return false;
    terminalVerlangen(port->terminal, port->pfad, port->terminalFehler);
    const int fd = port->geraet.fd();
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    std::optional<uint32_t> sonderRate;
    if (!abbild::anwenden(t, dcb, sonderRate))
        return false;
    if (ohneUnterbrechung([&] { return tcsetattr(fd, TCSANOW, &t); }) != 0)
        return false;
    return !sonderRate || abbild::sonderRateSetzen(fd, *sonderRate);
}

bool LinuxSeriell::SetupComm(int handle, int, int) {
    // The kernel's buffers are larger than the queues asked for; nothing to set.
    return finden(handle) != nullptr;
}

bool LinuxSeriell::EscapeCommFunction(int handle, int funktion) {
    Port* port = finden(handle);
    if (port == nullptr || !port->terminal)
        return false;
    const int fd = port->geraet.fd();
    const int dtr = TIOCM_DTR;
    switch (funktion) {
    case SETDTR:
        return ioctl(fd, TIOCMBIS, &dtr) == 0;
    case CLRDTR:
        return ioctl(fd, TIOCMBIC, &dtr) == 0;
    case SETXOFF:
        // TCOOFF holds our output; TCIOFF would send an XOFF byte to the peer instead.
        if (tcflow(fd, TCOOFF) != 0)
            return false;
        port->angehalten = true;
        return true;
    case 2: // SETXON
        if (tcflow(fd, TCOON) != 0)
            return false;
        port->angehalten = false;
        return true;
    default:
        return false;
    }
}

int LinuxSeriell::schreiben(Port& port, const QByteArray& daten, int laenge, bool& fehler) {
    fehler = false;
    const int fd = port.geraet.fd();
    const int64_t dauer =
        std::min<int64_t>(int64_t{port.proByte} * laenge + int64_t{port.konstante}, LaengsteFrist);
    const auto frist = Uhr::now() + milliseconds(dauer);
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
        if (n < 0 && errno != EAGAIN) {
            fehler = true;
            return geschrieben;
        }
        if (restZeit(frist) == 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        // After a signal the wait goes on only for what is left of the deadline.
        const int r = ohneUnterbrechung([&] { return poll(&p, 1, restZeit(frist)); });
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            fehler = true;
            return geschrieben;
        }
    }
    if (!port.terminal)
        return geschrieben;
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
    return geschrieben;
}

int LinuxSeriell::_lwrite(int handle, const QByteArray& puffer, int laenge) {
    Port* port = finden(handle);
    if (port == nullptr || laenge < 0)
        return -1;
    bool fehler = false;
    return schreiben(*port, puffer, std::min<int>(laenge, static_cast<int>(puffer.size())), fehler);
}

bool LinuxSeriell::WriteFile(int handle, const QByteArray& daten, int laenge, int& geschrieben) {
    geschrieben = 0;
    Port* port = finden(handle);
    if (port == nullptr || laenge < 0)
        return false;
    bool fehler = false;
    geschrieben = schreiben(*port, daten, std::min<int>(laenge, static_cast<int>(daten.size())), fehler);
    return !fehler;
}

} // namespace ostra
