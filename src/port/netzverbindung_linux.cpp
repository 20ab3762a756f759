#include "port/netzverbindung_linux.h"

#include "port/netz_aushandlung.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace ostra::netz {

namespace {

using Uhr = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection counts as taken once it has stood this long after the negotiation (RFC 2217)
// or the connect (raw TCP) without the server closing it: a server that takes no second
// client closes at once, its words before the close.
constexpr int Besinnung = 100;

int restZeit(Uhr::time_point frist) {
    const auto rest = std::chrono::ceil<milliseconds>(frist - Uhr::now()).count();
    return static_cast<int>(std::clamp<int64_t>(rest, 0, INT32_MAX));
}

void melden(int eventfd) {
    const uint64_t eins = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventfd, &eins, sizeof eins);
}

// The server's words as a person may read them: printable ASCII, everything else a blank,
// blanks run together, at most `BelegtWorte` bytes.
QString worte(QByteArrayView bytes) {
    QByteArray sauber;
    for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), BelegtWorte))) {
        const bool druckbar = c >= 0x20 && c < 0x7f;
        sauber.append(druckbar ? c : ' ');
    }
    return QString::fromLatin1(sauber).simplified();
}

PortErgebnis fehlschlag(const Netzziel& ziel, int nummer, const QString& grund) {
    return PortErgebnis::Fehlschlag(nummer, ziel.anzeige() + QStringLiteral(": ") + grund);
}

PortErgebnis systemFehlschlag(const Netzziel& ziel, int nummer) {
    return fehlschlag(ziel, nummer, systemText(nummer));
}

int socketFehler(int socket) {
    int fehler = 0;
    socklen_t laenge = sizeof fehler;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &fehler, &laenge) != 0)
        return errno;
    return fehler;
}

QString adresseText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// --- name lookup ------------------------------------------------------------------------

struct Adressen {
    addrinfo* liste = nullptr;
    ~Adressen() {
        if (liste != nullptr)
            ::freeaddrinfo(liste);
    }
};

// One lookup, shared between the attempt and the thread that asks the name server; whoever
// lets go last frees it.
struct Suche {
    std::mutex m;
    bool fertig = false;
    int ergebnis = 0;
    int systemFehler = 0;
    Adressen adressen;
    Deskriptor melder{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

addrinfo hinweise(bool numerisch) {
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    h.ai_protocol = IPPROTO_TCP;
    h.ai_flags = AI_NUMERICSERV | (numerisch ? AI_NUMERICHOST : 0);
    return h;
}

PortErgebnis suchFehler(const Netzziel& ziel, int ergebnis, int systemFehler) {
    switch (ergebnis) {
    case EAI_NONAME:
    case EAI_NODATA:
        return fehlschlag(
            ziel, ENOENT,
            QStringLiteral("Name unbekannt (%1)").arg(QString::fromLocal8Bit(::gai_strerror(ergebnis))));
    case EAI_AGAIN:
        return fehlschlag(ziel, EAGAIN,
                          QStringLiteral("Name nicht auflösbar (%1)")
                              .arg(QString::fromLocal8Bit(::gai_strerror(ergebnis))));
    case EAI_SYSTEM:
        return systemFehlschlag(ziel, systemFehler != 0 ? systemFehler : EIO);
    default:
        return fehlschlag(ziel, EIO, QString::fromLocal8Bit(::gai_strerror(ergebnis)));
    }
}

// The addresses of `ziel`, within the deadline; a numeric address needs no name server.
PortErgebnis nachschlagen(const Netzziel& ziel, Uhr::time_point frist, int abbruch, Adressen& aus) {
    const QByteArray dienst = QByteArray::number(ziel.port);
    addrinfo numerisch = hinweise(true);
    addrinfo* liste = nullptr;
    if (::getaddrinfo(ziel.host.constData(), dienst.constData(), &numerisch, &liste) == 0) {
        aus.liste = liste;
        return {};
    }
    auto suche = std::make_shared<Suche>();
    if (!suche->melder)
        return systemFehlschlag(ziel, errno);
    try {
        std::thread([suche, host = ziel.host, dienst] {
            addrinfo h = hinweise(false);
            addrinfo* l = nullptr;
            const int e = ::getaddrinfo(host.constData(), dienst.constData(), &h, &l);
            const int s = errno;
            std::lock_guard sperre(suche->m);
            suche->adressen.liste = l;
            suche->ergebnis = e;
            suche->systemFehler = s;
            suche->fertig = true;
            melden(suche->melder.fd());
        }).detach();
    } catch (const std::system_error& e) {
        return systemFehlschlag(ziel, e.code().value());
    }
    for (;;) {
        pollfd p[2] = {{suche->melder.fd(), POLLIN, 0}, {abbruch, POLLIN, 0}};
        const int r = ohneUnterbrechung([&] { return ::poll(p, abbruch >= 0 ? 2 : 1, restZeit(frist)); });
        std::lock_guard sperre(suche->m);
        if (suche->fertig) {
            if (suche->ergebnis != 0)
                return suchFehler(ziel, suche->ergebnis, suche->systemFehler);
            aus.liste = std::exchange(suche->adressen.liste, nullptr);
            return {};
        }
        if (r < 0)
            return systemFehlschlag(ziel, errno);
        if ((p[1].revents & POLLIN) != 0)
            return fehlschlag(ziel, ECANCELED, QStringLiteral("Verbindungsaufbau abgebrochen"));
        if (r == 0)
            return fehlschlag(
                ziel, ETIMEDOUT,
                QStringLiteral("Name nicht rechtzeitig aufgelöst (%1 s)").arg(Aufbaufrist / 1000));
    }
}

// --- connect --------------------------------------------------------------------------------

int einrichten(int s) {
    const int puffer = EmpfangsPuffer;
    const int an = 1;
    const int leerlauf = KeepaliveLeerlauf;
    const int abstand = KeepaliveAbstand;
    const int proben = KeepaliveProben;
    const unsigned frist = Benutzerfrist;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &puffer, sizeof puffer) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &an, sizeof an) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &leerlauf, sizeof leerlauf) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &abstand, sizeof abstand) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &proben, sizeof proben) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, &frist, sizeof frist) != 0)
        return errno;
    return 0;
}

// Waits for `ereignisse` on `s`; ETIMEDOUT at the deadline, ECANCELED when told to stop.
int warten(int s, short ereignisse, Uhr::time_point frist, int abbruch, short& gesehen) {
    pollfd p[2] = {{s, ereignisse, 0}, {abbruch, POLLIN, 0}};
    const int r = ohneUnterbrechung([&] { return ::poll(p, abbruch >= 0 ? 2 : 1, restZeit(frist)); });
    if (r < 0)
        return errno;
    if (abbruch >= 0 && (p[1].revents & POLLIN) != 0)
        return ECANCELED;
    if (r == 0)
        return ETIMEDOUT;
    gesehen = p[0].revents;
    return 0;
}

PortErgebnis verbinden(const Netzziel& ziel, const addrinfo* a, Uhr::time_point frist, int abbruch,
                       Deskriptor& aus) {
    Deskriptor s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!s)
        return systemFehlschlag(ziel, errno);
    if (const int e = einrichten(s.fd()); e != 0)
        return systemFehlschlag(ziel, e);
    if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return systemFehlschlag(ziel, errno);
        short gesehen = 0;
        if (const int e = warten(s.fd(), POLLOUT, frist, abbruch, gesehen); e != 0)
            return e == ECANCELED ? fehlschlag(ziel, e, QStringLiteral("Verbindungsaufbau abgebrochen"))
                                  : systemFehlschlag(ziel, e);
        if (const int e = socketFehler(s.fd()); e != 0)
            return systemFehlschlag(ziel, e);
    }
    aus = std::move(s);
    return {};
}

// Sends all of `daten` within the deadline (the negotiation's few bytes).
int allesSenden(int s, QByteArrayView daten, Uhr::time_point frist, int abbruch) {
    while (!daten.isEmpty()) {
        const ssize_t n = ohneUnterbrechung([&] {
            return ::send(s, daten.data(), static_cast<size_t>(daten.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (n > 0) {
            daten = daten.sliced(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return errno;
        short gesehen = 0;
        if (const int e = warten(s, POLLOUT, frist, abbruch, gesehen); e != 0)
            return e;
    }
    return 0;
}

// Waits a moment for the server's close (a refusal comes with one at once); the events seen.
int besinnen(int s, Uhr::time_point frist, int abbruch, short& gesehen) {
    return warten(s, POLLRDHUP, std::min(frist, Uhr::now() + milliseconds(Besinnung)), abbruch, gesehen);
}

PortErgebnis belegt(const Netzziel& ziel, const QByteArray& gesagt) {
    const QString w = worte(gesagt);
    return fehlschlag(ziel, EBUSY,
                      systemText(EBUSY) + QStringLiteral(", der Server nimmt keinen weiteren Client an") +
                          (w.isEmpty() ? QString() : QStringLiteral(" („%1“)").arg(w)));
}

// The telnet negotiation; afterwards nothing more is read.
PortErgebnis aushandeln(const Netzziel& ziel, int s, Uhr::time_point frist, int abbruch, Aufbau& aufbau) {
    rfc2217::Aushandlung a;
    QByteArray gesagt; // the first bytes of data the server sent, for a refusal's words
    // What the server wrote before its close and is still unread: an answer sent after the
    // close fails (EPIPE, ECONNRESET) while the refusal's words still wait here. Bounded by
    // the words kept and by what the kernel holds now.
    auto nachlesen = [&] {
        char rest[BelegtWorte];
        for (int runde = 0; runde < 4 && gesagt.size() < BelegtWorte; ++runde) {
            const ssize_t n = ohneUnterbrechung([&] { return ::recv(s, rest, sizeof rest, MSG_DONTWAIT); });
            if (n <= 0)
                break;
            gesagt += a.lesen(QByteArrayView(rest, n)).daten.left(BelegtWorte - gesagt.size());
        }
    };
    auto abgewiesen = [&] {
        nachlesen();
        return belegt(ziel, gesagt);
    };
    auto abgebrochen = [&](int e) {
        // A server that closes or resets the connection before the negotiation is through
        // does not take this client.
        if (e == ECONNRESET || e == EPIPE)
            return abgewiesen();
        if (e == ECANCELED)
            return fehlschlag(ziel, e, QStringLiteral("Verbindungsaufbau abgebrochen"));
        if (e == ETIMEDOUT)
            return fehlschlag(ziel, e,
                              QStringLiteral("keine RFC-2217-Aushandlung in %1 s").arg(Aufbaufrist / 1000));
        return systemFehlschlag(ziel, e);
    };
    if (const int e = allesSenden(s, a.anfang(), frist, abbruch); e != 0)
        return abgebrochen(e);
    char puffer[4096];
    while (a.stand() == rfc2217::Aushandlung::Stand::Laeuft) {
        short gesehen = 0;
        if (const int e = warten(s, POLLIN | POLLRDHUP, frist, abbruch, gesehen); e != 0)
            return abgebrochen(e);
        const size_t hoechstens = static_cast<size_t>(
            std::min<qsizetype>(sizeof puffer, rfc2217::Aushandlung::LesenGrenze - a.gelesen()));
        const ssize_t n =
            ohneUnterbrechung([&] { return ::recv(s, puffer, std::max<size_t>(hoechstens, 1), 0); });
        if (n < 0) {
            if (errno == EAGAIN)
                continue;
            return abgebrochen(errno);
        }
        if (n == 0)
            return belegt(ziel, gesagt);
        const rfc2217::Aushandlung::Gelesen g = a.lesen(QByteArrayView(puffer, n));
        if (gesagt.size() < BelegtWorte)
            gesagt += g.daten.left(BelegtWorte - gesagt.size());
        if (const int e = allesSenden(s, g.antwort, frist, abbruch); e != 0)
            return abgebrochen(e);
    }
    if (a.stand() != rfc2217::Aushandlung::Stand::Fertig) {
        // A server that refuses with words and a close says it is taken; one that speaks no
        // RFC 2217 is no serial device server.
        if (a.stand() == rfc2217::Aushandlung::Stand::Abgelehnt) {
            short gesehen = 0;
            if (besinnen(s, frist, abbruch, gesehen) == 0 && (gesehen & (POLLRDHUP | POLLHUP)) != 0)
                return abgewiesen();
        }
        return fehlschlag(ziel, EPROTO, QStringLiteral("kein RFC-2217-Server: ") + a.fehler());
    }
    // ser2net greets every client, then tells one it does not take "Port already in use" and
    // closes. The greeting alone completes the negotiation, and the words and the close are
    // written after it, so they may come with it or a little later (under load, in a segment
    // of their own): a connection counts as taken only once it has stood for a moment, as a
    // raw TCP port's does. The words that came after the negotiation are read only for the
    // refusal.
    {
        short gesehen = 0;
        const int e = besinnen(s, frist, abbruch, gesehen);
        if (e == ECANCELED)
            return abgebrochen(e);
        if (e == 0 && (gesehen & (POLLRDHUP | POLLHUP)) != 0)
            return abgewiesen();
    }
    aufbau.binaer = a.binaerSenden();
    aufbau.verworfen = a.datenBytes();
    aufbau.bericht = QStringLiteral("RFC 2217 ausgehandelt mit %1 (%2), %3 Byte der Telefonanlage verworfen")
                         .arg(ziel.anzeige(), aufbau.adresse, QString::number(aufbau.verworfen))
                         .append(a.binaerSenden() ? QString() : QStringLiteral(", ohne Binärmodus"));
    return {};
}

// A raw TCP port that takes no second client closes at once, mostly with a few words.
PortErgebnis angenommen(const Netzziel& ziel, int s, Uhr::time_point frist, int abbruch, Aufbau& aufbau) {
    short gesehen = 0;
    const int e = besinnen(s, frist, abbruch, gesehen);
    if (e == ECANCELED)
        return fehlschlag(ziel, e, QStringLiteral("Verbindungsaufbau abgebrochen"));
    if (e == 0 && (gesehen & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        if (const int f = socketFehler(s); f != 0 && f != ECONNRESET && f != EPIPE)
            return systemFehlschlag(ziel, f);
        char puffer[BelegtWorte];
        const ssize_t n = ::recv(s, puffer, sizeof puffer, MSG_DONTWAIT);
        return belegt(ziel, n > 0 ? QByteArray(puffer, n) : QByteArray());
    }
    aufbau.bericht = QStringLiteral("TCP verbunden mit %1 (%2)").arg(ziel.anzeige(), aufbau.adresse);
    return {};
}

} // namespace

Aufbau aufbauen(const Netzziel& ziel, int fristMs, int abbruch) {
    Aufbau aufbau;
    const auto frist = Uhr::now() + milliseconds(std::max(fristMs, 0));
    Adressen adressen;
    aufbau.ergebnis = nachschlagen(ziel, frist, abbruch, adressen);
    if (!aufbau.ergebnis)
        return aufbau;
    // Every address in turn (a name may stand for ::1 and 127.0.0.1); the last one's reason
    // is told.
    aufbau.ergebnis = fehlschlag(ziel, ENOENT, QStringLiteral("keine Adresse"));
    for (const addrinfo* a = adressen.liste; a != nullptr; a = a->ai_next) {
        Deskriptor s;
        aufbau.ergebnis = verbinden(ziel, a, frist, abbruch, s);
        if (aufbau.ergebnis.fehler == ECANCELED)
            return aufbau;
        if (!aufbau.ergebnis)
            continue;
        aufbau.adresse = adresseText(a->ai_addr);
        aufbau.ergebnis = ziel.art == Netzziel::Art::Rfc2217
                              ? aushandeln(ziel, s.fd(), frist, abbruch, aufbau)
                              : angenommen(ziel, s.fd(), frist, abbruch, aufbau);
        if (aufbau.ergebnis)
            aufbau.socket = std::move(s);
        return aufbau;
    }
    return aufbau;
}

std::vector<sockaddr_storage> adressen(const Netzziel& ziel, int fristMs, PortErgebnis& fehler) {
    std::vector<sockaddr_storage> liste;
    Adressen a;
    fehler = nachschlagen(ziel, Uhr::now() + milliseconds(std::max(fristMs, 0)), -1, a);
    if (!fehler)
        return liste;
    for (const addrinfo* i = a.liste; i != nullptr; i = i->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, i->ai_addr, std::min<size_t>(i->ai_addrlen, sizeof s));
        liste.push_back(s);
    }
    return liste;
}

// --- the attempt on its thread --------------------------------------------------------------

struct Verbindungsversuch::Zustand {
    std::mutex m;
    bool fertig = false;
    bool verlassen = false; // nobody waits for it any more: it tells nobody
    Aufbau ergebnis;
    Deskriptor abbruch{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::shared_ptr<Deskriptor> melder;
};

Verbindungsversuch::Verbindungsversuch(const Netzziel& ziel, int fristMs,
                                       std::shared_ptr<Deskriptor> fertigMelden)
    : z_(std::make_shared<Zustand>()) {
    z_->melder = std::move(fertigMelden);
    auto ende = [](const std::shared_ptr<Zustand>& z, Aufbau a) {
        std::lock_guard sperre(z->m);
        z->ergebnis = std::move(a);
        z->fertig = true;
        if (!z->verlassen && z->melder && *z->melder)
            melden(z->melder->fd());
    };
    if (!z_->abbruch) {
        Aufbau a;
        a.ergebnis = systemFehlschlag(ziel, errno);
        ende(z_, std::move(a));
        return;
    }
    try {
        std::thread([z = z_, ziel, fristMs, ende] {
            ende(z, aufbauen(ziel, fristMs, z->abbruch.fd()));
        }).detach();
    } catch (const std::system_error& e) {
        Aufbau a;
        a.ergebnis = systemFehlschlag(ziel, e.code().value());
        ende(z_, std::move(a));
    }
}

Verbindungsversuch::~Verbindungsversuch() {
    std::lock_guard sperre(z_->m);
    z_->verlassen = true;
    if (!z_->fertig)
        melden(z_->abbruch.fd());
    // A connection that was made but not taken goes with the last owner of the state.
}

bool Verbindungsversuch::fertig() const {
    std::lock_guard sperre(z_->m);
    return z_->fertig;
}

Aufbau Verbindungsversuch::abholen() {
    std::lock_guard sperre(z_->m);
    if (!z_->fertig)
        return {};
    return std::move(z_->ergebnis);
}

// --- the open connection --------------------------------------------------------------------

Geschrieben schreiben(int socket, QByteArrayView daten, int64_t fristMs) {
    const auto frist = Uhr::now() + milliseconds(std::clamp<int64_t>(fristMs, 0, 24LL * 3600 * 1000));
    qsizetype geschrieben = 0;
    while (geschrieben < daten.size()) {
        const ssize_t n = ohneUnterbrechung([&] {
            return ::send(socket, daten.data() + geschrieben, static_cast<size_t>(daten.size() - geschrieben),
                          MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (n > 0) {
            geschrieben += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return {static_cast<int>(geschrieben), PortErgebnis::Fehlschlag(errno, systemText(errno))};
        if (restZeit(frist) == 0)
            break;
        pollfd p{socket, POLLOUT, 0};
        const int r = ohneUnterbrechung([&] { return ::poll(&p, 1, restZeit(frist)); });
        if (r < 0)
            return {static_cast<int>(geschrieben), PortErgebnis::Fehlschlag(errno, systemText(errno))};
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            const int e = (p.revents & POLLNVAL) != 0 ? EBADF : socketFehler(socket);
            const int nummer = e != 0 ? e : EPIPE;
            return {static_cast<int>(geschrieben), PortErgebnis::Fehlschlag(nummer, systemText(nummer))};
        }
    }
    return {static_cast<int>(geschrieben), {}};
}

PortErgebnis pruefen(int socket, const QString& name) {
    pollfd p{socket, POLLRDHUP, 0};
    if (ohneUnterbrechung([&] { return ::poll(&p, 1, 0); }) <= 0)
        return {};
    if ((p.revents & POLLNVAL) != 0)
        return PortErgebnis::Fehlschlag(EBADF, name + QStringLiteral(": ") + systemText(EBADF));
    if ((p.revents & POLLERR) != 0) {
        const int e = socketFehler(socket);
        const int nummer = e != 0 ? e : EIO;
        return PortErgebnis::Fehlschlag(
            nummer, name + QStringLiteral(": Verbindung verloren (%1)").arg(systemText(nummer)));
    }
    if ((p.revents & (POLLRDHUP | POLLHUP)) != 0)
        return PortErgebnis::Fehlschlag(ENOTCONN, name + QStringLiteral(": Verbindung vom Server beendet"));
    return {};
}

void abmelden(Deskriptor socket, int fristMs) {
    if (!socket)
        return;
    const auto frist = Uhr::now() + milliseconds(std::max(fristMs, 0));
    if (::shutdown(socket.fd(), SHUT_WR) == 0) {
        // Until the server has every byte and our end of the connection (SIOCOUTQ counts what
        // is unsent or unacknowledged); there is no event for that, so look in short steps.
        int offen = 0;
        while (ioctl(socket.fd(), SIOCOUTQ, &offen) == 0 && offen > 0 && restZeit(frist) > 0) {
            // No events asked: only a reset or the end of the connection ends the wait early.
            pollfd p{socket.fd(), 0, 0};
            if (::poll(&p, 1, std::min(restZeit(frist), 2)) > 0)
                break;
        }
    }
    socket.schliessen();
}

} // namespace ostra::netz
