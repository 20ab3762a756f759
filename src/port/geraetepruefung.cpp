#include "port/geraetepruefung.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostra {
namespace {

constexpr unsigned kPtsErster = 136; // the eight majors of Unix98 pseudo-terminal slaves
constexpr unsigned kPtsLetzter = 143;
constexpr unsigned kTtyMajor = 5; // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx

QString keinTerminal(const QString& was) {
    return QStringLiteral("keine serielle Schnittstelle (%1)").arg(was);
}

// The class sysfs files a character device under ("tty", "misc", "mem" ...), or empty.
QByteArray geraeteklasse(dev_t geraet, const QByteArray& sysWurzel) {
    const QByteArray verweis = sysWurzel + "/dev/char/" + QByteArray::number(major(geraet)) + ':' +
                               QByteArray::number(minor(geraet)) + "/subsystem";
    QByteArray ziel(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(verweis.constData(), ziel.data(), static_cast<size_t>(ziel.size()));
    if (n <= 0 || n >= ziel.size())
        return {};
    ziel.truncate(n);
    return ziel.mid(ziel.lastIndexOf('/') + 1);
}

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
        if (haupt >= kPtsErster && haupt <= kPtsLetzter) {
            b.terminal = true;
        } else if (haupt == kTtyMajor && (neben == 0 || neben == 2)) {
            b.grund = keinTerminal(
                QStringLiteral("%1, keine feste Leitung").arg(neben == 0 ? "/dev/tty" : "/dev/ptmx"));
        } else {
            const QByteArray klasse = geraeteklasse(st.st_rdev, sysWurzel);
            if (klasse == "tty")
                b.terminal = true;
            else if (klasse.isEmpty())
                b.grund = keinTerminal(QStringLiteral("Zeichengerät %1 ohne Klasse").arg(nummer));
            else
                b.grund = keinTerminal(QStringLiteral("Zeichengerät %1 der Klasse „%2“")
                                           .arg(nummer, QString::fromLatin1(klasse)));
        }
    }
    return b;
}

} // namespace

Geraetebefund geraetPruefen(const Pfad& pfad, const QByteArray& sysWurzel) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        Geraetebefund b;
        b.grund = systemText(errno);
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
