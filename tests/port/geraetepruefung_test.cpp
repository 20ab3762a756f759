#include "port/geraetepruefung.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostra {
namespace {

QByteArray b(const QString& s) {
    return QFile::encodeName(s);
}

// A sysfs of our own: /sys/dev/char/MAJ:MIN/subsystem -> ../../class/<klasse>.
void klasseEintragen(const QByteArray& sys, const char* nummer, const char* klasse) {
    const QByteArray ordner = sys + "/dev/char/" + nummer;
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(ordner)));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/class/" + klasse)));
    ASSERT_EQ(
        ::symlink((QByteArray("../../../class/") + klasse).constData(), (ordner + "/subsystem").constData()),
        0);
}

// The machine's own devices against its own sysfs.
TEST(Geraetepruefung, OnlyTerminalsOfThisMachinePass) {
    QTemporaryDir tmp;
    const QByteArray o = b(tmp.path());
    ASSERT_EQ(::mkfifo((o + "/fifo").constData(), 0600), 0);
    QFile f(tmp.path() + QStringLiteral("/datei"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Fall {
        QByteArray pfad;
        const char* grund; // empty: a terminal
    };
    std::vector<Fall> faelle = {
        {"/dev/null", "Klasse „mem“"},       {o + "/fifo", "FIFO"},
        {o + "/datei", "gewöhnliche Datei"}, {o, "Verzeichnis"},
        {"/dev/tty", "keine feste Leitung"}, {"/dev/ptmx", "keine feste Leitung"},
        {o + "/fehlt", "No such file"},
    };
    struct stat st {};
    if (::stat("/dev/loop0", &st) == 0)
        faelle.push_back({"/dev/loop0", "Blockgerät 7:0"});
    // The machine's screen, keyboard and console are terminals, but no line to anything (and
    // they are refused before anything opens them).
    for (const Fall& konsole :
         {Fall{"/dev/console", "Systemkonsole 5:1"}, Fall{"/dev/tty0", "virtuelles Terminal 4:0"},
          Fall{"/dev/tty1", "virtuelles Terminal 4:1"}})
        if (::stat(konsole.pfad.constData(), &st) == 0)
            faelle.push_back(konsole);
    // A pseudo-terminal, through a link as dosdevices/comN would be.
    const int herr = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(herr, 0);
    ASSERT_EQ(::grantpt(herr), 0);
    ASSERT_EQ(::unlockpt(herr), 0);
    ASSERT_EQ(::symlink(::ptsname(herr), (o + "/com1").constData()), 0);
    faelle.push_back({o + "/com1", ""});
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.pfad.constData());
        const Geraetebefund befund = geraetPruefen(Pfad(fall.pfad));
        const bool terminal = *fall.grund == '\0';
        EXPECT_EQ(befund.terminal, terminal);
        if (terminal) {
            EXPECT_TRUE(befund.grund.isEmpty());
        } else {
            EXPECT_TRUE(befund.grund.contains(QString::fromUtf8(fall.grund))) << befund.grund.toStdString();
        }
        QString grund;
        const Deskriptor fd = terminalOeffnen(Pfad(fall.pfad), O_RDWR | O_NOCTTY | O_NONBLOCK, grund);
        EXPECT_EQ(fd.gueltig(), terminal) << grund.toStdString();
        if (fd) {
            EXPECT_TRUE(nochDasselbeGeraet(fd.fd(), befund, grund));
            EXPECT_TRUE(::isatty(fd.fd()));
        } else if (!terminal) {
            EXPECT_EQ(grund, befund.grund);
        }
    }
    ::close(herr);
}

// The class comes from sysfs: a watchdog (misc), a serial line (tty) and a device without a
// class, as a sysfs of our own files them. /dev/null stands in for the device nodes.
TEST(Geraetepruefung, TheClassIsTakenFromSysfs) {
    QTemporaryDir tmp;
    const QByteArray sys = b(tmp.path());
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const QByteArray nummer =
        QByteArray::number(major(null.st_rdev)) + ':' + QByteArray::number(minor(null.st_rdev));
    klasseEintragen(sys, nummer.constData(), "tty");
    EXPECT_TRUE(geraetPruefen(Pfad("/dev/null"), sys).terminal);

    QTemporaryDir tmp2;
    const QByteArray sys2 = b(tmp2.path());
    klasseEintragen(sys2, nummer.constData(), "misc");
    const Geraetebefund misc = geraetPruefen(Pfad("/dev/null"), sys2);
    EXPECT_FALSE(misc.terminal);
    EXPECT_TRUE(misc.grund.contains(QStringLiteral("„misc“"))) << misc.grund.toStdString();

    QTemporaryDir leer;
    const Geraetebefund ohne = geraetPruefen(Pfad("/dev/null"), b(leer.path()));
    EXPECT_FALSE(ohne.terminal);
    EXPECT_TRUE(ohne.grund.contains(QStringLiteral("ohne Klasse"))) << ohne.grund.toStdString();
}

// The line the kernel writes its console to is refused, whatever it is (ttyS0 on many
// industrial PCs), with its name: sysfs as the kernel files a serial port, /dev/null's numbers
// standing in for its node. A ttyS that is no console passes.
TEST(Geraetepruefung, TheKernelsActiveConsoleIsRefused) {
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const QByteArray nummer =
        QByteArray::number(major(null.st_rdev)) + ':' + QByteArray::number(minor(null.st_rdev));
    for (const char* aktiv : {"tty0 ttyS0\n", "ttyS0", "tty0\n", ""}) {
        SCOPED_TRACE(aktiv);
        QTemporaryDir tmp;
        const QByteArray sys = b(tmp.path());
        const QByteArray geraet = sys + "/devices/pnp0/00:00/tty/ttyS0";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(geraet)));
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/class/tty/console")));
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/dev/char")));
        ASSERT_EQ(::symlink("../../../../../class/tty", (geraet + "/subsystem").constData()), 0);
        ASSERT_EQ(::symlink("../../devices/pnp0/00:00/tty/ttyS0", (sys + "/dev/char/" + nummer).constData()), 0);
        QFile datei(QFile::decodeName(sys + "/class/tty/console/active"));
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        datei.write(aktiv);
        datei.close();
        const Geraetebefund befund = geraetPruefen(Pfad("/dev/null"), sys);
        const bool konsole = QByteArray(aktiv).contains("ttyS0");
        EXPECT_EQ(befund.terminal, !konsole);
        if (konsole) {
            EXPECT_EQ(befund.grund, QStringLiteral("keine serielle Schnittstelle (ttyS0 ist die Konsole des "
                                                   "Systems, %1)")
                                        .arg(QString::fromLatin1(nummer)));
        }
    }
    // This machine's own console, where it is a serial port: looked at only, never opened.
    QFile aktiv(QStringLiteral("/sys/class/tty/console/active"));
    if (aktiv.open(QIODevice::ReadOnly) && aktiv.readAll().simplified().split(' ').contains("ttyS0")) {
        const Geraetebefund ttyS0 = geraetPruefen(Pfad("/dev/ttyS0"));
        EXPECT_FALSE(ttyS0.terminal);
        EXPECT_TRUE(ttyS0.grund.contains(QStringLiteral("Konsole des Systems"))) << ttyS0.grund.toStdString();
    }
}

// A node that is no terminal (made with mknod, so root only) is refused without being opened:
// the open of a watchdog would already start it. The node has /dev/null's numbers, filed as
// a misc device like a watchdog in a sysfs of our own, so that an open would go through and
// inotify would see it.
TEST(Geraetepruefung, ANodeThatIsNoTerminalIsNeverOpened) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a device node";
    QTemporaryDir tmp;
    QTemporaryDir sysTmp;
    const QByteArray o = b(tmp.path());
    const QByteArray sys = b(sysTmp.path());
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const QByteArray nummer =
        QByteArray::number(major(null.st_rdev)) + ':' + QByteArray::number(minor(null.st_rdev));
    klasseEintragen(sys, nummer.constData(), "misc");
    ASSERT_EQ(::mknod((o + "/watchdog").constData(), S_IFCHR | 0600, null.st_rdev), 0);
    ASSERT_EQ(::symlink((o + "/watchdog").constData(), (o + "/com1").constData()), 0);
    const Geraetebefund befund = geraetPruefen(Pfad(o + "/com1"), sys);
    EXPECT_FALSE(befund.terminal);
    const int beobachter = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(beobachter, 0);
    ASSERT_GE(::inotify_add_watch(beobachter, (o + "/watchdog").constData(), IN_OPEN), 0);
    QString grund;
    EXPECT_FALSE(terminalOeffnen(Pfad(o + "/com1"), O_RDWR | O_NOCTTY | O_NONBLOCK, grund, sys).gueltig());
    EXPECT_EQ(grund, befund.grund);
    char puffer[256];
    EXPECT_LT(::read(beobachter, puffer, sizeof puffer), 0) << "the device was opened";
    // The watch does see a real open (so the test above can fail).
    const Deskriptor offen(::open((o + "/com1").constData(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(offen.gueltig()) << std::strerror(errno);
    EXPECT_GT(::read(beobachter, puffer, sizeof puffer), 0);
    ::close(beobachter);
}

// After an open the descriptor is compared with what was looked at: a node swapped in
// between is told.
TEST(Geraetepruefung, ASwappedNodeIsToldAfterTheOpen) {
    QTemporaryDir tmp;
    const int herr = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(herr, 0);
    ASSERT_EQ(::grantpt(herr), 0);
    ASSERT_EQ(::unlockpt(herr), 0);
    const Geraetebefund befund = geraetPruefen(Pfad(::ptsname(herr)));
    ASSERT_TRUE(befund.terminal);
    const Deskriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    QString grund;
    EXPECT_FALSE(nochDasselbeGeraet(null.fd(), befund, grund));
    EXPECT_TRUE(grund.contains(QStringLiteral("ausgetauscht")));
    ::close(herr);
}

} // namespace
} // namespace ostra
