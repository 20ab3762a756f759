#include "startup/einzeln_linux.h"

#include "diagnostics/diagnose.h"
#include "foundation/pfad.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

void Einzelstart::hoeren(Modul& m) {
    m_ = &m;
    if (!hoerer_ || melder_)
        return;
    melder_ = new QSocketNotifier(hoerer_.fd(), QSocketNotifier::Read, this);
    connect(melder_, &QSocketNotifier::activated, this, &Einzelstart::anfrageAngekommen);
}

void Einzelstart::anfrageAngekommen() {
    bool angekommen = false;
    for (;;) {
        Deskriptor verbindung(::accept4(hoerer_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!verbindung)
            break;
        angekommen = true;
    }
    if (!angekommen || m_ == nullptr)
        return;
    m_->ansicht->hervorholen();
    if (m_->s.Debug)
        DebugLog(*m_,
                 QStringLiteral("Zweiter Start aus demselben Programmverzeichnis: Fenster nach vorn geholt"));
}

} // namespace ostra
