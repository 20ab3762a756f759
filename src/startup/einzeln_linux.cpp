#include "startup/einzeln_linux.h"

#include "diagnostics/diagnose.h"
#include "foundation/pfad.h"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ostra {
namespace {

// The folder when it is the user's alone: a real folder (no link), owned by the user, with
// no access for group or others.
Deskriptor eigenerOrdner(const QByteArray& pfad) {
    if (!pfad.startsWith('/'))
        return {};
    Deskriptor d(ohneUnterbrechung(
        [&] { return ::open(pfad.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    struct stat st {};
    if (!d || ::fstat(d.fd(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return d;
}

bool adresse(const QByteArray& pfad, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    if (pfad.size() >= qsizetype(sizeof a.sun_path))
        return false;
    std::memcpy(a.sun_path, pfad.constData(), static_cast<size_t>(pfad.size()));
    return true;
}

// Asks the running module to come to the front. It listens from just after it took the lock;
// a start that comes in between waits a little for it.
void vorHolen(const QByteArray& socketPfad) {
    sockaddr_un a{};
    if (!adresse(socketPfad, a))
        return;
    for (int versuch = 0; versuch < 20; ++versuch) {
        // Never blocking: a running module that hangs with its queue full must not hang us.
        Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!s)
            return;
        if (ohneUnterbrechung([&] { return ::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a); }) ==
            0) {
            const char bitte[] = "vor\n";
            [[maybe_unused]] const ssize_t n = ::send(s.fd(), bitte, sizeof bitte - 1, MSG_NOSIGNAL);
            return;
        }
        if (errno != ENOENT && errno != ECONNREFUSED)
            return;
        ::poll(nullptr, 0, 50);
    }
}

} // namespace

Einzelstart::Einzelstart()
    : Einzelstart(programmVerzeichnisLesen().bytes(), qgetenv("XDG_RUNTIME_DIR"), "/tmp") {}

Einzelstart::Einzelstart(const QByteArray& programmVerzeichnis, const QByteArray& laufzeitOrdner,
                         const QByteArray& ersatzBasis) {
    if (programmVerzeichnis.isEmpty())
        return;
    QByteArray ordner = laufzeitOrdner;
    Deskriptor d = eigenerOrdner(ordner);
    if (!d) {
        // No usable runtime directory: a folder of our own under /tmp. One that is there
        // already counts only when it is ours alone (the sticky /tmp keeps others from
        // replacing it after the look).
        ordner = ersatzBasis + "/ostra-empfang-" + QByteArray::number(::getuid());
        if (::mkdir(ordner.constData(), 0700) != 0 && errno != EEXIST)
            return;
        d = eigenerOrdner(ordner);
        if (!d)
            return;
    }
    const QByteArray name =
        "ostra-empfang-" +
        QCryptographicHash::hash(programmVerzeichnis, QCryptographicHash::Sha256).toHex().left(32);
    Deskriptor sperre(ohneUnterbrechung([&] {
        return ::openat(d.fd(), (name + ".lock").constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
    if (!sperre)
        return;
    ordner_ = ordner;
    socketPfad_ = ordner + "/" + name + ".sock";
    if (ohneUnterbrechung([&] { return ::flock(sperre.fd(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            andererLaeuft_ = true;
            vorHolen(socketPfad_);
        }
        return;
    }
    sperre_ = std::move(sperre);

    // The lock is ours: a socket left by a module that died is ours to replace.
    sockaddr_un a{};
    Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s || !adresse(socketPfad_, a))
        return;
    ::unlinkat(d.fd(), (name + ".sock").constData(), 0);
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.fd(), 8) != 0)
        return;
    hoerer_ = std::move(s);
}

Einzelstart::~Einzelstart() {
    if (hoerer_)
        ::unlink(socketPfad_.constData());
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

void Einzelstart::hoeren(Modul& m, std::function<QByteArray()> bericht) {
    m_ = &m;
    bericht_ = std::move(bericht);
    if (!hoerer_ || melder_)
        return;
    melder_ = new QSocketNotifier(hoerer_.fd(), QSocketNotifier::Read, this);
    connect(melder_, &QSocketNotifier::activated, this, &Einzelstart::anfrageAngekommen);
}

void Einzelstart::anfrageAngekommen() {
    std::erase_if(anfragen_, [](const std::unique_ptr<Anfrage>& a) { return a->fertig; });
    for (;;) {
        Deskriptor verbindung(::accept4(hoerer_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!verbindung)
            break;
        // The folder is the user's alone, but root may look in: nobody else is answered.
        ucred wer{};
        socklen_t laenge = sizeof wer;
        if (::getsockopt(verbindung.fd(), SOL_SOCKET, SO_PEERCRED, &wer, &laenge) != 0 ||
            (wer.uid != ::getuid() && wer.uid != 0))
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
