#include "startup/einzeln_linux.h"

#include "diagnostics/diagnose.h"
#include "foundation/datumzeit.h"
#include "foundation/pfad.h"
#include "foundation/startort.h"
#include "port/port.h"
#include "serial/leitung.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ostra {
namespace {

// A socket address: a path, or with `abstrakt` a name in the abstract namespace (its first
// byte NUL). Gives the address's length, 0 when the name does not fit.
socklen_t adresse(const QByteArray& name, bool abstrakt, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    const qsizetype vorn = abstrakt ? 1 : 0;
    if (vorn + name.size() >= qsizetype(sizeof a.sun_path))
        return 0;
    std::memcpy(a.sun_path + vorn, name.constData(), static_cast<size_t>(name.size()));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + vorn + name.size() + (abstrakt ? 0 : 1));
}

// The user id of the process at the other end of a local socket; -1 when unknown.
long long gegenueber(int fd) {
    ucred wer{};
    socklen_t laenge = sizeof wer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &wer, &laenge) != 0)
        return -1;
    return wer.uid;
}

// What a knock on the socket of the lock's holder found.
enum class Gegenstelle {
    Antwortet, // a module of this user took the request to come to the front
    Fremde,    // a process of another user listens there
    Niemand,   // nobody listens (yet, or any more)
    Gegangen,  // the holder ended while the request waited: the lock is on its way to free
    Stumm,     // a process of this user that takes no request in time: hung, or starting
    Voll,      // no connection (its queue is full, whoever it is, or no socket for us)
};

// The longest wait for a running module to take the request; one that is still starting
// takes it later, from the socket's queue.
constexpr int AntwortFrist = 500; // ms

// Connects to the socket at `a` and, when a process of this user listens there, asks it to
// come to the front, and waits until it has taken the request (it closes the connection).
// A holder that was killed keeps its socket while the kernel tears it down; the request then
// ends with the connection reset, and the lock is free a moment later.
Gegenstelle anklopfen(const sockaddr_un& a, socklen_t laenge) {
    // Never blocking: a running module that hangs with its queue full must not hang us.
    Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s)
        return Gegenstelle::Voll;
    if (ohneUnterbrechung([&] { return ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&a), laenge); }) !=
        0)
        return errno == ENOENT || errno == ECONNREFUSED ? Gegenstelle::Niemand : Gegenstelle::Voll;
    if (gegenueber(s.fd()) != ::getuid())
        return Gegenstelle::Fremde;
    const char bitte[] = "vor\n";
    if (::send(s.fd(), bitte, sizeof bitte - 1, MSG_NOSIGNAL) < 0)
        return errno == ECONNRESET || errno == EPIPE ? Gegenstelle::Gegangen : Gegenstelle::Stumm;
    pollfd p{s.fd(), POLLIN, 0};
    if (ohneUnterbrechung([&] { return ::poll(&p, 1, AntwortFrist); }) != 1)
        return Gegenstelle::Stumm;
    char c;
    if (ohneUnterbrechung([&] { return ::recv(s.fd(), &c, 1, MSG_DONTWAIT); }) < 0 && errno == ECONNRESET)
        return Gegenstelle::Gegangen;
    return Gegenstelle::Antwortet;
}

// Rounds of looking for the lock's holder while nobody listens or the holder is going, a pause
// apart: a module that takes the lock listens a moment later, and one that was killed lets go
// of it a moment after its socket.
constexpr int Runden = 20;
constexpr int Pause = 50; // ms

Deskriptor hoerer(const sockaddr_un& a, socklen_t laenge) {
    Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s || laenge == 0 || ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&a), laenge) != 0 ||
        ::listen(s.fd(), 8) != 0)
        return {};
    return s;
}

} // namespace

QByteArray Einzelstart::Zwischenspeicher() {
    const QByteArray eigener = qgetenv("XDG_CACHE_HOME");
    if (eigener.startsWith('/'))
        return eigener;
    QByteArray heim = qgetenv("HOME");
    if (!heim.startsWith('/')) {
        const passwd* pw = ::getpwuid(::getuid());
        heim = pw && pw->pw_dir ? QByteArray(pw->pw_dir) : QByteArray();
    }
    return heim.startsWith('/') ? heim + "/.cache" : QByteArray();
}

Einzelstart::Einzelstart()
    : Einzelstart(programmVerzeichnisLesen().bytes(), qgetenv("XDG_RUNTIME_DIR"), Zwischenspeicher()) {}

Einzelstart::Einzelstart(const QByteArray& programmVerzeichnis, const QByteArray& laufzeitOrdner,
                         const QByteArray& zwischenspeicher) {
    if (programmVerzeichnis.isEmpty())
        return;
    const QByteArray name = startort::name(programmVerzeichnis);

    QStringList gruende;
    const auto versuchen = [&](const QByteArray& ordner) {
        Deskriptor d;
        const QString grund = startort::eigenerOrdner(ordner, ::getuid(), d);
        if (!grund.isEmpty()) {
            gruende << pfadAnzeige(ordner) + QStringLiteral(" ist ") + grund;
            return false;
        }
        if (!imOrdner(d, name)) {
            gruende << pfadAnzeige(ordner) + QStringLiteral(": ") + systemText(errno);
            return false;
        }
        ordner_ = ordner;
        ordnerFd_ = std::move(d);
        return true;
    };
    if (!laufzeitOrdner.isEmpty() && versuchen(laufzeitOrdner))
        return;
    if (!zwischenspeicher.isEmpty()) {
        // As the base directory rules want it, a cache folder that is not there is made, 0700;
        // the lock's folder in it is made the same way, and used only when it is ours alone.
        ::mkdir(zwischenspeicher.constData(), 0700);
        const QByteArray ordner = zwischenspeicher + "/" + startort::OrdnerName;
        ::mkdir(ordner.constData(), 0700);
        if (versuchen(ordner)) {
            if (!gruende.isEmpty())
                hinweis_ = QStringLiteral("Startsperre nicht im Laufzeitordner: %1; sie liegt in %2")
                               .arg(gruende.join(QStringLiteral("; ")), pfadAnzeige(ordner));
            return;
        }
    } else {
        gruende << QStringLiteral("kein eigener Ordner für Zwischendateien (XDG_CACHE_HOME, HOME)");
    }
    imNamensraum(name + "-" + QByteArray::number(::getuid()));
    hinweis_ =
        QStringLiteral("Startsperre ohne eigenen Ordner: %1; %2")
            .arg(gruende.join(QStringLiteral("; ")),
                 hoerer_ || andererLaeuft_ ? QStringLiteral("ein zweiter Start wird trotzdem abgewiesen")
                                           : QStringLiteral("ein zweiter Start wird nicht abgewiesen"));
}

// The lock file in the folder, and the socket beside it. Both are reached through the folder's
// descriptor (the socket through /proc/self/fd, which also keeps its address short). False
// when the lock cannot be made there (errno says why).
bool Einzelstart::imOrdner(const Deskriptor& ordner, const QByteArray& name) {
    Deskriptor sperre(ohneUnterbrechung([&] {
        return ::openat(ordner.fd(), (name + ".lock").constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
    if (!sperre)
        return false;
    socketName_ = name + startort::SocketEndung;
    sockaddr_un a{};
    const socklen_t laenge =
        adresse("/proc/self/fd/" + QByteArray::number(ordner.fd()) + "/" + socketName_, false, a);
    for (int runde = 0;; ++runde) {
        if (ohneUnterbrechung([&] { return ::flock(sperre.fd(), LOCK_EX | LOCK_NB); }) == 0)
            break;
        if (errno != EWOULDBLOCK)
            return false;
        const Gegenstelle g = anklopfen(a, laenge);
        if ((g != Gegenstelle::Niemand && g != Gegenstelle::Gegangen) || runde + 1 == Runden) {
            // A holder that never listens (hung before it could) counts as running too.
            andererLaeuft_ = true;
            return true;
        }
        ::poll(nullptr, 0, Pause);
    }
    sperre_ = std::move(sperre);
    // The lock is ours: a socket left by a module that died is ours to replace.
    ::unlinkat(ordner.fd(), socketName_.constData(), 0);
    hoerer_ = hoerer(a, laenge);
    return true;
}

// No folder of our own: the name in the abstract namespace is the lock. Binding it is
// atomic, and the kernel frees it with the process. A name that is taken belongs to a module
// of this user only when a process of this user listens on it.
void Einzelstart::imNamensraum(const QByteArray& name) {
    sockaddr_un a{};
    const socklen_t laenge = adresse(name, true, a);
    for (int runde = 0; runde < Runden && laenge > 0; ++runde) {
        hoerer_ = hoerer(a, laenge);
        if (hoerer_ || errno != EADDRINUSE)
            return;
        switch (anklopfen(a, laenge)) {
        case Gegenstelle::Antwortet:
        case Gegenstelle::Stumm: // a module of this user that hangs, or is starting
            andererLaeuft_ = true;
            return;
        case Gegenstelle::Fremde:
            return;
        case Gegenstelle::Niemand:  // gone in between: the name is free again
        case Gegenstelle::Gegangen: // its holder is going: free a moment later
            ::poll(nullptr, 0, Pause);
            break;
        case Gegenstelle::Voll: // whose it is cannot be told: not believed
            break;
        }
    }
}

Einzelstart::~Einzelstart() {
    if (hoerer_ && ordnerFd_)
        ::unlinkat(ordnerFd_.fd(), socketName_.constData(), 0);
}

struct Einzelstart::Anfrage {
    Deskriptor verbindung;
    QByteArray gelesen;
    std::unique_ptr<QSocketNotifier> melder;
    std::unique_ptr<QTimer> frist;
    bool fertig = false;
};

QByteArray statusZeile(QByteArrayView schluessel, QByteArrayView wert) {
    QByteArray zeile(schluessel.data(), schluessel.size());
    zeile += '\t';
    for (const char c : wert.first(std::min<qsizetype>(wert.size(), 1024))) {
        switch (c) {
        case '\t':
            zeile += "\\t";
            break;
        case '\n':
            zeile += "\\n";
            break;
        case '\r':
            zeile += "\\r";
            break;
        case '\\':
            zeile += "\\\\";
            break;
        default:
            zeile += c;
        }
    }
    zeile += '\n';
    return zeile;
}

QByteArray statusBericht(Modul& m) {
    const Verbindungstexte t = Verbindungstexte::aus(m.s.ComDaten);
    QByteArray b = statusZeile("ostra-empfang-status", "1");
    b += statusZeile("programm", m.s.BasisPfad.bytes());
    b += statusZeile("pid", QByteArray::number(::getpid()));
    b += statusZeile("benutzer", QByteArray::number(::getuid()));
    b += statusZeile("port", t.bezeichnung.toUtf8());
    if (m.d.seriell != nullptr)
        b += statusZeile("ziel", m.d.seriell->geraetBeschreiben(t.geraet).toUtf8());
    if (m.leitung != nullptr) {
        if (m.leitung->PortOffen() && m.d.seriell != nullptr)
            b += statusZeile("geraet", m.d.seriell->geraetName(m.leitung->PortHandle()).toUtf8());
        b += statusZeile("zustand", Leitung::statusText(m.leitung->zustand(), t.bezeichnung).toUtf8());
        b += statusZeile("grund", m.leitung->grund().toUtf8());
        if (const QDateTime seit = m.leitung->seit(); seit.isValid())
            b += statusZeile("seit",
                             (DatumText(seit.date()) + QStringLiteral(" ") + ZeitText(seit.time())).toUtf8());
    }
    return b;
}

void Einzelstart::hoeren(Modul& m, Sammelmelder& sammel, std::function<QByteArray()> bericht) {
    m_ = &m;
    bericht_ = std::move(bericht);
    if (!hinweis_.isEmpty()) {
        // The message line shows the start's notices once the link is open; the debug log has
        // begun already.
        JournalZeile(m, hinweis_);
        m.l.StartHinweise.append(hinweis_);
        if (m.s.Debug)
            DebugLog(m, hinweis_);
    }
    if (!hoerer_ || hoererMeldung_)
        return;
    hoererMeldung_ = sammel.anmelden(hoerer_.fd(), [this] { anfrageAngekommen(); });
}

void Einzelstart::anfrageAngekommen() {
    std::erase_if(anfragen_, [](const std::unique_ptr<Anfrage>& a) { return a->fertig; });
    for (;;) {
        Deskriptor verbindung(::accept4(hoerer_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!verbindung)
            break;
        // The folder is the user's alone, but root may look in, and anyone may connect to a
        // name in the abstract namespace: nobody but the user and root is answered.
        const long long wer = gegenueber(verbindung.fd());
        if (wer != ::getuid() && wer != 0)
            continue;
        // A few requests at a time; more are let go unanswered.
        if (anfragen_.size() >= 8)
            continue;
        auto a = std::make_unique<Anfrage>();
        a->verbindung = std::move(verbindung);
        Anfrage* roh = a.get();
        a->melder = std::make_unique<QSocketNotifier>(roh->verbindung.fd(), QSocketNotifier::Read);
        connect(a->melder.get(), &QSocketNotifier::activated, this, [this, roh] { anfrageLesen(roh); });
        a->frist = std::make_unique<QTimer>();
        a->frist->setSingleShot(true);
        connect(a->frist.get(), &QTimer::timeout, this, [this, roh] { anfrageBeenden(roh); });
        a->frist->start(AnfrageFrist);
        anfragen_.push_back(std::move(a));
        anfrageLesen(roh);
    }
}

void Einzelstart::anfrageLesen(Anfrage* a) {
    char puffer[AnfrageGrenze];
    const ssize_t n = ohneUnterbrechung([&] {
        return ::recv(a->verbindung.fd(), puffer, static_cast<size_t>(AnfrageGrenze - a->gelesen.size()), 0);
    });
    if (n < 0 && errno == EAGAIN)
        return;
    if (n > 0)
        a->gelesen.append(puffer, n);
    const bool ganz = a->gelesen.contains('\n') || a->gelesen.size() >= AnfrageGrenze;
    if (n > 0 && !ganz)
        return;
    const QByteArray bitte = a->gelesen.left(a->gelesen.indexOf('\n'));
    if (bitte == "status") {
        QByteArray antwort = bericht_ ? bericht_() : QByteArray();
        antwort.truncate(AntwortGrenze);
        // Whatever the socket takes at once; an asker that reads nothing gets nothing more.
        [[maybe_unused]] const ssize_t w =
            ::send(a->verbindung.fd(), antwort.constData(), static_cast<size_t>(antwort.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
    } else if ((bitte == "vor" || (n == 0 && a->gelesen.isEmpty())) && m_ != nullptr) {
        // A second start (one of an earlier version says nothing and closes).
        m_->ansicht->hervorholen();
        if (m_->s.Debug)
            DebugLog(*m_, QStringLiteral(
                              "Zweiter Start aus demselben Programmverzeichnis: Fenster nach vorn geholt"));
    }
    anfrageBeenden(a);
}

void Einzelstart::anfrageBeenden(Anfrage* a) {
    // Not destroyed inside its own signal: the next request (or the end) lets go of it.
    a->melder->setEnabled(false);
    a->frist->stop();
    a->verbindung.schliessen();
    a->fertig = true;
}

} // namespace ostra
