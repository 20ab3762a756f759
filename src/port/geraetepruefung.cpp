#include "port/geraetepruefung.h"

#include <QList>

#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostra {
namespace {

constexpr unsigned kVtMajor = 4; // 4:0 /dev/tty0 ... 4:63 /dev/tty63; 4:64 on is ttyS
constexpr unsigned kVtLetzter = 63;
constexpr unsigned kTtyMajor = 5; // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx

// A user or a group by name and number, for a reason.
QString benutzer(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid)
              : QStringLiteral("Benutzer %1").arg(uid);
}

QString gruppe(gid_t gid) {
    const group* gr = ::getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

// Whose pseudo-terminal may be the port: the running user's own (a companion, a bridge the
// user started), or one given to the group dialout (a bridge's, made with group=dialout).
// Anybody else's is a terminal someone works in (a shell, an editor): bytes written there
// reach that person's screen.
bool eigenesPseudoTerminal(const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return true;
    const group* dialout = ::getgrnam("dialout");
    return dialout && st.st_gid == dialout->gr_gid;
}

QString keinTerminal(const QString& was) {
    return QStringLiteral("keine serielle Schnittstelle (%1)").arg(was);
}

// The last part of where sysfs's entry of a character device (its /dev/char/MAJ:MIN, with
// `anhang` below it) leads, or empty.
QByteArray sysfsName(dev_t geraet, const QByteArray& sysWurzel, const char* anhang) {
    const QByteArray verweis = sysWurzel + "/dev/char/" + QByteArray::number(major(geraet)) + ':' +
                               QByteArray::number(minor(geraet)) + anhang;
    QByteArray ziel(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(verweis.constData(), ziel.data(), static_cast<size_t>(ziel.size()));
    if (n <= 0 || n >= ziel.size())
        return {};
    ziel.truncate(n);
    return ziel.mid(ziel.lastIndexOf('/') + 1);
}

// The class sysfs files a character device under ("tty", "misc", "mem" ...), or empty.
QByteArray geraeteklasse(dev_t geraet, const QByteArray& sysWurzel) {
    return sysfsName(geraet, sysWurzel, "/subsystem");
}

// The kernel's own name of a character device ("ttyS0"), as sysfs files it, or empty.
QByteArray kernelName(dev_t geraet, const QByteArray& sysWurzel) {
    return sysfsName(geraet, sysWurzel, "");
}

// Whether the kernel writes its console to the device named `name`: sysfs lists the consoles
// in use ("tty0 ttyS0"). On many industrial PCs that is ttyS0, the port a missing comN falls
// back to.
bool aktiveKonsole(const QByteArray& name, const QByteArray& sysWurzel) {
    if (name.isEmpty())
        return false;
    const Deskriptor datei(ohneUnterbrechung(
        [&] { return ::open((sysWurzel + "/class/tty/console/active").constData(), O_RDONLY | O_CLOEXEC); }));
    if (!datei)
        return false;
    char puffer[1024]; // a handful of names
    const ssize_t n = ohneUnterbrechung([&] { return ::read(datei.fd(), puffer, sizeof puffer); });
    if (n <= 0)
        return false;
    return QByteArray(puffer, n).simplified().split(' ').contains(name);
}

// A terminal that is no fixed line to anything: why not, or empty. By device number, which is
// the kernel's and the same on every machine.
QString keineFesteLeitung(unsigned haupt, unsigned neben) {
    const QString nummer = QStringLiteral("%1:%2").arg(haupt).arg(neben);
    if (haupt == kTtyMajor && neben == 0)
        return QStringLiteral("/dev/tty, keine feste Leitung");
    if (haupt == kTtyMajor && neben == 2)
        return QStringLiteral("/dev/ptmx, keine feste Leitung");
    if (haupt == kTtyMajor && neben == 1)
        return QStringLiteral("Systemkonsole %1").arg(nummer);
    if (haupt == kVtMajor && neben <= kVtLetzter)
        return QStringLiteral("virtuelles Terminal %1").arg(nummer);
    return {};
}

// The rule, one clause after another; the first that decides, decides.
Geraetebefund beurteilen(const struct stat& st, const QByteArray& sysWurzel) {
    Geraetebefund b;
    b.geraet = st.st_rdev;
    b.ablage = st.st_dev;
    b.knoten = st.st_ino;
    if (S_ISREG(st.st_mode)) {
        b.grund = keinTerminal(QStringLiteral("gewöhnliche Datei"));
    } else if (S_ISDIR(st.st_mode)) {
        b.grund = keinTerminal(QStringLiteral("Verzeichnis"));
    } else if (S_ISFIFO(st.st_mode)) {
        b.grund = keinTerminal(QStringLiteral("FIFO"));
    } else if (S_ISSOCK(st.st_mode)) {
        b.grund = keinTerminal(QStringLiteral("Socket"));
    } else if (S_ISBLK(st.st_mode)) {
        b.grund =
            keinTerminal(QStringLiteral("Blockgerät %1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
    } else if (!S_ISCHR(st.st_mode)) {
        b.grund = keinTerminal(QStringLiteral("unbekannte Art"));
    } else {
        const unsigned haupt = major(st.st_rdev);
        const unsigned neben = minor(st.st_rdev);
        const QString nummer = QStringLiteral("%1:%2").arg(haupt).arg(neben);
        // Terminals that are the machine's own screen, keyboard or console.
        if (const QString grund = keineFesteLeitung(haupt, neben); !grund.isEmpty()) {
            b.grund = keinTerminal(grund);
            return b;
        }
        // Pseudo-terminals: a companion, a serial server's pty, a test; never another
        // user's terminal.
        if (pseudoTerminal(st.st_rdev)) {
            if (eigenesPseudoTerminal(st))
                b.terminal = true;
            else
                b.grund = keinTerminal(QStringLiteral("Terminal eines anderen Benutzers: %1, Gruppe %2")
                                           .arg(benutzer(st.st_uid), gruppe(st.st_gid)));
            return b;
        }
        // Every other line the kernel files as a tty.
        const QByteArray klasse = geraeteklasse(st.st_rdev, sysWurzel);
        if (klasse == "tty") {
            // The line the kernel writes its console to is the machine's, whatever it is.
            const QByteArray name = kernelName(st.st_rdev, sysWurzel);
            if (aktiveKonsole(name, sysWurzel))
                b.grund = keinTerminal(QStringLiteral("%1 ist die Konsole des Systems, %2")
                                           .arg(QString::fromLatin1(name), nummer));
            else
                b.terminal = true;
        } else if (klasse.isEmpty())
            b.grund = keinTerminal(QStringLiteral("Zeichengerät %1 ohne Klasse").arg(nummer));
        else
            b.grund = keinTerminal(
                QStringLiteral("Zeichengerät %1 der Klasse „%2“").arg(nummer, QString::fromLatin1(klasse)));
    }
    return b;
}

} // namespace

Geraetebefund geraetPruefen(const Pfad& pfad, const QByteArray& sysWurzel) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        Geraetebefund b;
        b.fehler = errno;
        b.grund = systemText(b.fehler);
        return b;
    }
    return beurteilen(st, sysWurzel);
}

bool nochDasselbeGeraet(int fd, const Geraetebefund& befund, QString& grund) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        grund = systemText(errno);
        return false;
    }
    if (!S_ISCHR(st.st_mode) || st.st_dev != befund.ablage || st.st_ino != befund.knoten ||
        st.st_rdev != befund.geraet) {
        grund = QStringLiteral("Gerät zwischen Prüfung und Öffnen ausgetauscht");
        return false;
    }
    return true;
}

Deskriptor terminalOeffnen(const Pfad& pfad, int flags, QString& grund, const QByteArray& sysWurzel) {
    Deskriptor knoten(ohneUnterbrechung([&] { return ::open(pfad.c_str(), O_PATH | O_CLOEXEC); }));
    struct stat st {};
    if (!knoten || ::fstat(knoten.fd(), &st) != 0) {
        grund = systemText(errno);
        return {};
    }
    const Geraetebefund befund = beurteilen(st, sysWurzel);
    if (!befund.terminal) {
        grund = befund.grund;
        errno = ENODEV;
        return {};
    }
    const QByteArray ueber = "/proc/self/fd/" + QByteArray::number(knoten.fd());
    Deskriptor geraet(ohneUnterbrechung([&] { return ::open(ueber.constData(), flags | O_CLOEXEC); }));
    if (!geraet) {
        grund = systemText(errno);
        return {};
    }
    if (!nochDasselbeGeraet(geraet.fd(), befund, grund)) {
        errno = ENODEV;
        return {};
    }
    return geraet;
}

} // namespace ostra
