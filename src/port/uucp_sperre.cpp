#include "port/uucp_sperre.h"

#include "foundation/posix.h"
#include "port/halter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ostra {
namespace {

// The PID a lock file names: ASCII (the usual "%10d\n", blanks and all) or, from very old
// programs, a binary int of four bytes. 0 for anything else, and for a link or a non-file.
pid_t sperrPid(const QByteArray& datei) {
    Deskriptor fd(ohneUnterbrechung(
        [&] { return ::open(datei.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat st {};
    if (!fd || ::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char puffer[32] = {};
    const ssize_t n = ohneUnterbrechung([&] { return ::read(fd.fd(), puffer, sizeof puffer - 1); });
    if (n <= 0)
        return 0;
    if (n == 4 && st.st_size == 4) {
        int binaer = 0;
        std::memcpy(&binaer, puffer, 4);
        return binaer > 0 ? binaer : 0;
    }
    char* ende = nullptr;
    errno = 0;
    const long pid = std::strtol(puffer, &ende, 10);
    if (errno != 0 || ende == puffer || pid <= 0 || pid > INT32_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

// Writes our lock into a fresh temporary file in the folder and links it to `ziel`.
// 0, EEXIST when the name is taken, or the errno that stopped it.
int anlegen(const QByteArray& verzeichnis, const QByteArray& ziel) {
    QByteArray vorlage = verzeichnis + "/LTMP.ostra.XXXXXX";
    Deskriptor fd(::mkostemp(vorlage.data(), O_CLOEXEC));
    if (!fd)
        return errno;
    int ergebnis = 0;
    char text[16];
    const int laenge = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    if (::fchmod(fd.fd(), 0644) != 0 ||
        ohneUnterbrechung([&] { return ::write(fd.fd(), text, static_cast<size_t>(laenge)); }) != laenge)
        ergebnis = errno != 0 ? errno : EIO;
    else if (::link(vorlage.constData(), ziel.constData()) != 0)
        ergebnis = errno;
    ::unlink(vorlage.constData());
    return ergebnis;
}

} // namespace

QByteArray uucpName(const QByteArray& aufgeloesterPfad) {
    static constexpr char kDev[] = "/dev/";
    if (!aufgeloesterPfad.startsWith(kDev) || aufgeloesterPfad.size() <= qsizetype(sizeof kDev - 1))
        return {};
    QByteArray name = aufgeloesterPfad.mid(sizeof kDev - 1);
    name.replace('/', '_');
    return "LCK.." + name;
}

bool haeltGeraet(pid_t pid, const struct stat& geraet) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    return hatGeraetOffen(pid, geraet);
}

UucpSperre uucpSperreNehmen(const QByteArray& verzeichnis, const QByteArray& aufgeloesterPfad,
                            const struct stat& geraet) {
    UucpSperre s;
    const QByteArray name = uucpName(aufgeloesterPfad);
    if (name.isEmpty())
        return s;
    const QByteArray datei = verzeichnis + "/" + name;
    // A stale lock that another program clears and takes at the same moment makes the link
    // fail once more; three rounds settle every honest race.
    int fehler = 0;
    for (int runde = 0; runde < 3; ++runde) {
        fehler = anlegen(verzeichnis, datei);
        if (fehler == 0) {
            s.art = UucpSperre::Art::Gehalten;
            s.datei = datei;
            return s;
        }
        if (fehler != EEXIST)
            break;
        const pid_t pid = sperrPid(datei);
        if (pid != 0 && pid != ::getpid() && haeltGeraet(pid, geraet)) {
            s.art = UucpSperre::Art::Belegt;
            s.halter = pid;
            return s;
        }
        if (::unlink(datei.constData()) != 0 && errno != ENOENT) {
            fehler = errno;
            break;
        }
    }
    s.art = UucpSperre::Art::OhneSperre;
    s.fehler = fehler;
    return s;
}

void uucpSperreLoesen(const QByteArray& datei) {
    if (!datei.isEmpty() && sperrPid(datei) == ::getpid())
        ::unlink(datei.constData());
}

} // namespace ostra
