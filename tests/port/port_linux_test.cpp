// The termios backend on real pseudo-terminals. The test keeps its own copy of the slave
// open throughout, as the telephone-system companion does, so that nothing is lost to a
// hang-up when the port closes.
#include "port/geraetepruefung.h"
#include "port/halter.h"
#include "port/port_linux.h"
#include "port/termios_zwei.h"
#include "support/benutzer.h"
#include "support/doubles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostra {
namespace {

using Uhr = std::chrono::steady_clock;

long long msSeit(Uhr::time_point anfang) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Uhr::now() - anfang).count();
}

void warten(int ms) {
    poll(nullptr, 0, ms);
}

class PortLinux : public ::testing::Test {
protected:
    QTemporaryDir basis;
    QTemporaryDir sperren; // stands in for /run/lock
    int master = -1;
    int slave = -1;
    QString slavePfad;
    LinuxSeriell port{[this] { return pfadAus(basis.path()); }, pfadAus(sperren.path())};

    void SetUp() override {
        ASSERT_TRUE(basis.isValid());
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePfad = QString::fromLocal8Bit(name);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        verweisen(QStringLiteral("com1"), slavePfad);
    }
    void TearDown() override {
        if (master >= 0)
            ::close(master);
        ::close(slave);
    }

    void verweisen(const QString& relativ, const QString& ziel) {
        const QString pfad = basis.path() + QStringLiteral("/dosdevices/") + relativ;
        QDir().mkpath(QFileInfo(pfad).path());
        QFile::remove(pfad);
        ASSERT_EQ(symlink(QFile::encodeName(ziel).constData(), QFile::encodeName(pfad).constData()), 0);
    }

    // Opens `name` through `s`; what the open gave stays in `letzte` for the test to look at.
    Geoeffnet letzte;
    int lopen(ISeriell& s, const QString& name) {
        letzte = s._lopen(name, 2);
        return letzte.handle;
    }
    // WriteFile, its count into `geschrieben`; whether it went through.
    static bool schreibe(ISeriell& s, int h, const QByteArray& daten, int laenge, int& geschrieben) {
        const Geschrieben g = s.WriteFile(h, daten, laenge);
        geschrieben = g.anzahl;
        return g.ergebnis.gut();
    }

    // Opens com1 as the module does: time-outs, line settings with XON/XOFF both ways.
    int oeffnen(const char* definition = "9600,n,8,1") {
        const int h = lopen(port, QStringLiteral("com1"));
        if (h < 0)
            return h;
        port.SetCommTimeouts(h, COMMTIMEOUTS{0xFFFFFFFF, 0xFFFFFFFF, 1000, 10, 10});
        DCB dcb;
        EXPECT_TRUE(BuildCommDCBA(QString::fromUtf8(definition), dcb)) << definition;
        dcb.fOutX = dcb.fInX = true;
        EXPECT_TRUE(port.SetCommState(h, dcb)) << definition;
        port.SetupComm(h, 1024, 256);
        return h;
    }

    // Everything that has arrived at the telephone system's end, until the line is quiet.
    QByteArray angekommen(int ruheMs = 50) {
        QByteArray alles;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, ruheMs) <= 0 || (p.revents & POLLIN) == 0)
                return alles;
            char puffer[4096];
            const ssize_t n = ::read(master, puffer, sizeof puffer);
            if (n <= 0)
                return alles;
            alles.append(puffer, n);
        }
    }

    void sendeAnModul(char byte) {
        ASSERT_EQ(::write(master, &byte, 1), 1);
        warten(100); // the slave's line discipline takes it in asynchronously
    }

    termios anlagenSicht() {
        termios t{};
        EXPECT_EQ(tcgetattr(master, &t), 0);
        return t;
    }
};

TEST_F(PortLinux, BytesOnTheWireAreExactlyTheBytesWritten) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    QByteArray alle;
    for (int b = 0; b < 256; ++b)
        alle.append(static_cast<char>(b));
    alle.append("\r\n\r\n"); // neither doubled nor swapped

    int geschrieben = -1;
    EXPECT_TRUE(schreibe(port, h, alle, static_cast<int>(alle.size()), geschrieben));
    EXPECT_EQ(geschrieben, alle.size());
    EXPECT_EQ(angekommen(), alle);

    EXPECT_EQ(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 1);
    EXPECT_EQ(angekommen(), QByteArray("\x06", 1));
    // A length shorter than the buffer sends only that much.
    EXPECT_EQ(port._lwrite(h, QByteArray("\x0F\x0F\x0F"), 1).anzahl, 1);
    EXPECT_TRUE(schreibe(port, h, QByteArray("ab\r\nzz"), 4, geschrieben));
    EXPECT_EQ(geschrieben, 4);
    EXPECT_EQ(angekommen(), QByteArray("\x0F"
                                       "ab\r\n"));
    EXPECT_TRUE(port._lclose(h).gut());
}

TEST_F(PortLinux, LineSettingsReadBackFromTheDevice) {
    const struct {
        const char* definition;
        speed_t speed;
        tcflag_t gesetzt;
        tcflag_t geloescht;
    } faelle[] = {
        {"9600,n,8,1", B9600, 0, CSTOPB | PARODD | CMSPAR},   {"19,e,7,2", B19200, CSTOPB, PARODD | CMSPAR},
        {"115200,o,8,1.5", B115200, CSTOPB | PARODD, CMSPAR}, {"12,m,8,1", B1200, PARODD | CMSPAR, CSTOPB},
        {"2400,s,8,1", B2400, CMSPAR, CSTOPB | PARODD},
    };
    for (const auto& f : faelle) {
        const int h = oeffnen(f.definition);
        ASSERT_GE(h, 0) << letzte.ergebnis.text.toStdString();
        const termios t = anlagenSicht();
        EXPECT_EQ(cfgetospeed(&t), f.speed) << f.definition;
        EXPECT_EQ(t.c_cflag & f.gesetzt, f.gesetzt) << f.definition;
        EXPECT_EQ(t.c_cflag & f.geloescht, 0u) << f.definition;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF}) << f.definition;
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | HUPCL), tcflag_t{CLOCAL | CREAD}) << f.definition;
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << f.definition;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << f.definition;
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        port._lclose(h);
    }
}

TEST_F(PortLinux, RateWithoutAConstantGoesThroughTermios2) {
    const int h = oeffnen("12345,n,8,1");
    ASSERT_GE(h, 0);
    EXPECT_EQ(abbild::rateLesen(master), 12345u);
    port._lclose(h);
}

TEST_F(PortLinux, DefinitionThatDoesNotParseKeepsTheSpeedButGetsXonXoffBothWays) {
    termios eigen{};
    ASSERT_EQ(tcgetattr(slave, &eigen), 0);
    cfsetospeed(&eigen, B4800);
    cfsetispeed(&eigen, B4800);
    eigen.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &eigen), 0);
    const int h = lopen(port, QStringLiteral("com1"));
    ASSERT_GE(h, 0);
    termios vorher = anlagenSicht();
    DCB dcb; // as the caller has it when BuildCommDCBA rejected its text
    EXPECT_FALSE(BuildCommDCBA(QStringLiteral("9600,x,8,1"), dcb));
    dcb.fOutX = dcb.fInX = true;
    EXPECT_TRUE(port.SetCommState(h, dcb));
    const termios nachher = anlagenSicht();
    EXPECT_EQ(nachher.c_cflag, vorher.c_cflag) << "speed and bits as they were";
    EXPECT_EQ(cfgetospeed(&nachher), speed_t{B4800});
    EXPECT_NE(nachher.c_cflag & CSTOPB, tcflag_t{0});
    EXPECT_EQ(nachher.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF});
    // The line is raw from the open on, whatever the definition did.
    EXPECT_EQ(port._lwrite(h, QByteArray("\n"), 1).anzahl, 1);
    EXPECT_EQ(angekommen(), QByteArray("\n"));
}

TEST_F(PortLinux, OriginalSettingsComeBackOnClose) {
    termios eigen{};
    ASSERT_EQ(tcgetattr(slave, &eigen), 0);
    cfsetospeed(&eigen, B4800);
    cfsetispeed(&eigen, B4800);
    eigen.c_cflag |= HUPCL | CSTOPB;
    eigen.c_lflag |= ECHO | ICANON;
    eigen.c_oflag |= OPOST | ONLCR;
    eigen.c_iflag |= IXANY;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &eigen), 0);
    const termios vorher = anlagenSicht();

    const int h = oeffnen("19200,n,8,1");
    ASSERT_GE(h, 0);
    const termios offen = anlagenSicht();
    ASSERT_EQ(cfgetospeed(&offen), speed_t{B19200});
    EXPECT_TRUE(port._lclose(h).gut());

    const termios nachher = anlagenSicht();
    EXPECT_EQ(nachher.c_iflag, vorher.c_iflag);
    EXPECT_EQ(nachher.c_oflag, vorher.c_oflag);
    EXPECT_EQ(nachher.c_cflag, vorher.c_cflag);
    EXPECT_EQ(nachher.c_lflag, vorher.c_lflag);
    EXPECT_EQ(cfgetospeed(&nachher), speed_t{B4800});
}

TEST_F(PortLinux, PortIsExclusiveWhileHeldAlsoForRootAndFreeAfterClose) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    EXPECT_EQ(lopen(port, QStringLiteral("com1")), -1);
    EXPECT_TRUE(letzte.ergebnis.text.contains(QStringLiteral("belegt von PID %1").arg(getpid())))
        << letzte.ergebnis.text.toStdString();
    // Reached through another name for the same device.
    verweisen(QStringLiteral("com2"), slavePfad);
    EXPECT_EQ(lopen(port, QStringLiteral("com2")), -1);

    // Another process, with the rights of this one (root in CI, where TIOCEXCL does not hold).
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        LinuxSeriell anderer([this] { return pfadAus(basis.path()); });
        const bool abgewiesen = lopen(anderer, QStringLiteral("com1")) == -1 &&
                                letzte.ergebnis.text.contains(QStringLiteral("PID %1").arg(getppid()));
        _exit(abgewiesen ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second process opened the port";

    int exklusiv = 0;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exklusiv), 0);
    EXPECT_EQ(exklusiv, 1);
    EXPECT_TRUE(port._lclose(h).gut());
    // The companion keeps the slave open, so the flag would outlive us if not taken back.
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exklusiv), 0);
    EXPECT_EQ(exklusiv, 0);

    const int wieder = oeffnen();
    EXPECT_GE(wieder, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_TRUE(letzte.ergebnis.text.isEmpty());
}

// Who holds a device is one answer (port/halter.h), for the module's reason and ostra-com's
// listing: a process with the device's flock or a POSIX lock of it, and one with the device
// open; one that only waits for the flock holds no lock.
TEST_F(PortLinux, WhoHoldsTheDeviceIsOneAnswerForTheModuleAndOstraCom) {
    enum class Tut { Flock, Posix, WartetAufFlock, Offen };
    int bereit[2];
    ASSERT_EQ(pipe2(bereit, O_CLOEXEC), 0);
    const QByteArray knoten = QFile::encodeName(slavePfad);
    std::vector<std::pair<Tut, pid_t>> kinder;
    for (const Tut tut : {Tut::Flock, Tut::Posix, Tut::WartetAufFlock, Tut::Offen}) {
        const pid_t kind = fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            const int fd = ::open(knoten.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            struct flock f {};
            f.l_type = F_WRLCK;
            f.l_whence = SEEK_SET;
            const bool gut = fd >= 0 && (tut != Tut::Flock || flock(fd, LOCK_EX | LOCK_NB) == 0) &&
                             (tut != Tut::Posix || fcntl(fd, F_SETLK, &f) == 0);
            (void)!::write(bereit[1], gut ? "j" : "n", 1);
            if (tut == Tut::WartetAufFlock)
                flock(fd, LOCK_EX);
            pause();
            _exit(0);
        }
        kinder.emplace_back(tut, kind);
        char antwort = 0;
        ASSERT_EQ(::read(bereit[0], &antwort, 1), 1);
        ASSERT_EQ(antwort, 'j');
    }
    ::close(bereit[0]);
    ::close(bereit[1]);
    struct Ende {
        std::vector<std::pair<Tut, pid_t>>& kinder;
        ~Ende() {
            for (const auto& [tut, pid] : kinder) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } ende{kinder};
    // The waiter's line in /proc/locks comes once it sleeps in flock.
    for (const auto frist = Uhr::now() + std::chrono::seconds(5); Uhr::now() < frist; warten(10)) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (locks.open(QIODevice::ReadOnly) && locks.readAll().contains(" -> FLOCK "))
            break;
    }

    struct stat geraet {};
    ASSERT_EQ(::stat(knoten.constData(), &geraet), 0);
    const std::vector<Halter> halter = halterFinden(geraet);
    ASSERT_EQ(halter.size(), kinder.size());
    // Those with a lock first.
    EXPECT_TRUE(halter[0].sperrt() && halter[1].sperrt() && !halter[2].sperrt() && !halter[3].sperrt());
    for (const auto& [tut, pid] : kinder) {
        const auto h =
            std::find_if(halter.begin(), halter.end(), [&](const Halter& x) { return x.pid == pid; });
        ASSERT_NE(h, halter.end()) << pid;
        EXPECT_EQ(h->flock, tut == Tut::Flock) << pid;
        EXPECT_EQ(h->sperre, tut == Tut::Posix) << pid;
        EXPECT_TRUE(h->offen) << pid;
        EXPECT_EQ(h->name, prozessName(::getpid())) << pid;
    }

    // The module names the first three (the flock holder's flock keeps it out).
    EXPECT_EQ(lopen(port, QStringLiteral("com1")), -1);
    QStringList erwartet;
    for (int i = 0; i < 3; ++i)
        erwartet.append(
            QStringLiteral("PID %1 (%2)").arg(halter[i].pid).arg(QString::fromLocal8Bit(halter[i].name)));
    EXPECT_TRUE(
        letzte.ergebnis.text.endsWith(QStringLiteral(", belegt von ") + erwartet.join(QStringLiteral(", "))))
        << letzte.ergebnis.text.toStdString();

    // ostra-com names every one, with how it holds the device; this process too, which has
    // the device open.
    QProcess com;
    com.start(QStringLiteral(OSTRA_BAU "/tools/ostra-com/ostra-com"),
              {QStringLiteral("--programm"), basis.path(), QStringLiteral("list")});
    ASSERT_TRUE(com.waitForFinished(20000));
    const QString liste = QString::fromUtf8(com.readAllStandardOutput());
    const QString zeile = liste.section(QStringLiteral("\n  COM1 -> "), 1).section(QLatin1Char('\n'), 0, 0);
    std::vector<Halter> auchIch = halter;
    auchIch.push_back(Halter{::getpid(), prozessName(::getpid()), false, false, true});
    std::stable_sort(auchIch.begin(), auchIch.end(), [](const Halter& a, const Halter& b) {
        return a.sperrt() != b.sperrt() ? a.sperrt() : a.pid < b.pid;
    });
    QStringList wer;
    for (const Halter& h : auchIch)
        wer.append(QStringLiteral("%1 %2 (%3)")
                       .arg(h.pid)
                       .arg(QString::fromLocal8Bit(h.name), h.flock    ? QStringLiteral("flock, offen")
                                                            : h.sperre ? QStringLiteral("Sperre, offen")
                                                                       : QStringLiteral("offen")));
    EXPECT_TRUE(zeile.endsWith(QStringLiteral(", belegt von ") + wer.join(QStringLiteral("; "))))
        << zeile.toStdString() << "\n"
        << liste.toStdString();
}

TEST_F(PortLinux, WriteHeldByXoffEndsAtItsDeadlineAndResumesOnXon) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    sendeAnModul(0x13);

    const QByteArray zeile(200, 'x');
    const long long frist = 10 * 200 + 10;
    int geschrieben = -1;
    const auto anfang = Uhr::now();
    EXPECT_TRUE(schreibe(port, h, zeile, 200, geschrieben)); // running out of time is no error
    const long long dauer = msSeit(anfang);
    std::printf("WriteFile of 200 bytes held by XOFF: %lld ms against a deadline of %lld ms, %d written\n",
                dauer, frist, geschrieben);
    EXPECT_LT(geschrieben, 200);
    EXPECT_GE(dauer, frist - 20);
    EXPECT_LT(dauer, frist + 500);
    EXPECT_EQ(angekommen(), zeile.left(geschrieben));

    const auto einzeln = Uhr::now();
    EXPECT_EQ(port._lwrite(h, QByteArray("\x0F", 1), 1).anzahl, 0);
    EXPECT_LT(msSeit(einzeln), 20 + 500);

    // Any other byte does not release the line; only XON does.
    sendeAnModul('A');
    EXPECT_EQ(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 0);
    sendeAnModul(0x11);
    EXPECT_TRUE(schreibe(port, h, QByteArray("ok\r\n"), 4, geschrieben));
    EXPECT_EQ(geschrieben, 4);
    EXPECT_EQ(angekommen(), QByteArray("ok\r\n"));
}

TEST_F(PortLinux, OwnHoldIsReleasedWithTheHandle) {
    int h = oeffnen();
    ASSERT_GE(h, 0);
    EXPECT_TRUE(port.EscapeCommFunction(h, SETXOFF));
    EXPECT_EQ(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 0);
    EXPECT_EQ(angekommen(), QByteArray()); // the hold sent nothing either, no XOFF byte
    port._lclose(h);

    h = oeffnen();
    ASSERT_GE(h, 0);
    EXPECT_EQ(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 1);
    EXPECT_EQ(angekommen(), QByteArray("\x06", 1));
    // A pseudo-terminal has no modem lines: DTR fails, harmlessly.
    EXPECT_FALSE(port.EscapeCommFunction(h, SETDTR));
    EXPECT_FALSE(port.EscapeCommFunction(h, CLRDTR));
    EXPECT_FALSE(port.EscapeCommFunction(h, 99));
    EXPECT_EQ(port._lwrite(h, QByteArray("\x0F", 1), 1).anzahl, 1);
}

TEST_F(PortLinux, BadNamesFailWithoutBeingUsedAsPaths) {
    // Each of these, taken as a path below the program directory, would reach the pty.
    for (const char* falle : {"com0", "com256", "com01", "com", "com1x", "x", "com-1"})
        verweisen(QString::fromUtf8(falle), slavePfad);
    QDir().mkpath(basis.path() + QStringLiteral("/etc"));
    QFile::link(slavePfad, basis.path() + QStringLiteral("/etc/passwd"));
    const char* namen[] = {"com0",    "com256", "com01", "com",      "com1x", "../x", "com/../../etc/passwd",
                           "com 1",   " com1",  "com1 ", "com+1",    "com-1", "com٣", "com１",
                           "com1000", "lpt1",   "",      "/dev/ptmx"};
    for (const char* name : namen) {
        EXPECT_EQ(lopen(port, QString::fromUtf8(name)), -1) << name;
        EXPECT_FALSE(letzte.ergebnis.text.isEmpty()) << name;
        EXPECT_TRUE(port.geraetePfad(QString::fromUtf8(name)).leer()) << name;
    }
    int exklusiv = 0;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exklusiv), 0);
    EXPECT_EQ(exklusiv, 0); // no open reached the device

    // The letters in any case name the same port.
    for (const char* name : {"COM1", "Com1"}) {
        const int h = lopen(port, QString::fromUtf8(name));
        EXPECT_GE(h, 0) << name;
        port._lclose(h);
    }
}

TEST_F(PortLinux, NamesWithoutALinkAreTheSerialPortsOfTheMachine) {
    EXPECT_EQ(port.geraetePfad(QStringLiteral("com1")),
              pfadAus(basis.path() + QStringLiteral("/dosdevices/com1")));
    EXPECT_EQ(port.geraetePfad(QStringLiteral("COM2")), pfadAus(QStringLiteral("/dev/ttyS1")));
    EXPECT_EQ(port.geraetePfad(QStringLiteral("com255")), pfadAus(QStringLiteral("/dev/ttyS254")));
    LinuxSeriell ohneBasis([] { return Pfad(); });
    EXPECT_EQ(ohneBasis.geraetePfad(QStringLiteral("com1")), pfadAus(QStringLiteral("/dev/ttyS0")));
}

TEST_F(PortLinux, DanglingLinkFailsWithTheSystemsReason) {
    verweisen(QStringLiteral("com3"), basis.path() + QStringLiteral("/fehlt"));
    EXPECT_EQ(lopen(port, QStringLiteral("com3")), -1);
    const QString text = letzte.ergebnis.text;
    EXPECT_TRUE(text.startsWith(basis.path() + QStringLiteral("/dosdevices/com3: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromLocal8Bit(strerror(ENOENT)))) << text.toStdString();
}

// Whatever comN names that is no terminal fails like a missing device, with what it is as
// the reason, and is never opened: inotify sees no open of the file or the FIFO.
TEST_F(PortLinux, AnythingButATerminalIsRefusedUnopenedWithItsReason) {
    const QByteArray o = QFile::encodeName(basis.path());
    QFile(basis.path() + QStringLiteral("/datei")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo((o + "/fifo").constData(), 0600), 0);
    QDir(basis.path()).mkpath(QStringLiteral("ordner"));
    const int beobachter = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(beobachter, 0);
    ASSERT_GE(::inotify_add_watch(beobachter, o.constData(), IN_OPEN), 0);
    struct Fall {
        QString ziel;
        const char* art;
    };
    std::vector<Fall> faelle = {{basis.path() + QStringLiteral("/datei"), "gewöhnliche Datei"},
                                {basis.path() + QStringLiteral("/fifo"), "FIFO"},
                                {basis.path() + QStringLiteral("/ordner"), "Verzeichnis"},
                                {QStringLiteral("/dev/ptmx"), "/dev/ptmx"}};
    if (QFileInfo::exists(QStringLiteral("/dev/loop0")))
        faelle.push_back({QStringLiteral("/dev/loop0"), "Blockgerät 7:0"});
    for (const Fall& f : faelle) {
        verweisen(QStringLiteral("com2"), f.ziel);
        EXPECT_EQ(lopen(port, QStringLiteral("com2")), -1) << f.ziel.toStdString();
        const QString text = letzte.ergebnis.text;
        EXPECT_TRUE(text.startsWith(basis.path() + QStringLiteral("/dosdevices/com2: keine serielle "
                                                                  "Schnittstelle (")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(f.art))) << text.toStdString();
        EXPECT_TRUE(port.geraetBeschreiben(QStringLiteral("com2")).endsWith(text.mid(text.indexOf(u':'))))
            << port.geraetBeschreiben(QStringLiteral("com2")).toStdString();
    }
    char puffer[512];
    EXPECT_LT(::read(beobachter, puffer, sizeof puffer), 0) << "something in the folder was opened";
    // The watch does see a real open (so the check above can fail).
    QFile(basis.path() + QStringLiteral("/datei")).open(QIODevice::ReadOnly);
    EXPECT_GT(::read(beobachter, puffer, sizeof puffer), 0);
    ::close(beobachter);
}

// A device of the tty class whose line settings cannot be read opens, and configuring it is
// failure 15. /dev/full stands in for such a line, filed as a tty in a sysfs of our own.
TEST_F(PortLinux, ATerminalWhoseSettingsCannotBeReadRaisesFailure15) {
    QTemporaryDir sysTmp;
    struct stat voll {};
    ASSERT_EQ(::stat("/dev/full", &voll), 0);
    const QByteArray sys = QFile::encodeName(sysTmp.path());
    const QByteArray ordner = sys + "/dev/char/" + QByteArray::number(major(voll.st_rdev)) + ':' +
                              QByteArray::number(minor(voll.st_rdev));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(ordner)));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/class/tty")));
    ASSERT_EQ(::symlink("../../../class/tty", (ordner + "/subsystem").constData()), 0);
    LinuxSeriell alsTty([this] { return pfadAus(basis.path()); }, pfadAus(sperren.path()), sys);
    verweisen(QStringLiteral("com1"), QStringLiteral("/dev/full"));
    const int h = lopen(alsTty, QStringLiteral("com1"));
    ASSERT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(alsTty.SetCommTimeouts(h, COMMTIMEOUTS{0, 0, 0, 10, 10}).fehler, ENOTTY);
    DCB dcb;
    BuildCommDCBA(QStringLiteral("9600,n,8,1"), dcb);
    EXPECT_EQ(alsTty.SetCommState(h, dcb).fehler, ENOTTY);
    EXPECT_TRUE(alsTty._lclose(h).gut());
    EXPECT_EQ(alsTty._lclose(h).fehler, EBADF);
}

// The line the kernel writes its console to is never opened as the telephone system's port:
// the open fails as for a device that is not there, with the reason, and the tool tip says
// the same. /dev/null stands in for ttyS0, filed as the machine's console in a sysfs of ours.
TEST_F(PortLinux, TheKernelsConsoleIsNeverOpened) {
    QTemporaryDir sysTmp;
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const QByteArray sys = QFile::encodeName(sysTmp.path());
    const QByteArray geraet = sys + "/devices/pnp0/00:00/tty/ttyS0";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(geraet)));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/class/tty/console")));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(sys + "/dev/char")));
    ASSERT_EQ(::symlink("../../../../../class/tty", (geraet + "/subsystem").constData()), 0);
    ASSERT_EQ(::symlink("../../devices/pnp0/00:00/tty/ttyS0",
                        (sys + "/dev/char/" + QByteArray::number(major(null.st_rdev)) + ':' +
                         QByteArray::number(minor(null.st_rdev)))
                            .constData()),
              0);
    QFile aktiv(QFile::decodeName(sys + "/class/tty/console/active"));
    ASSERT_TRUE(aktiv.open(QIODevice::WriteOnly));
    aktiv.write("tty0 ttyS0\n");
    aktiv.close();
    LinuxSeriell mitKonsole([this] { return pfadAus(basis.path()); }, pfadAus(sperren.path()), sys);
    mitKonsole.sysWurzelSetzen(sys);
    verweisen(QStringLiteral("com1"), QStringLiteral("/dev/null"));
    EXPECT_EQ(lopen(mitKonsole, QStringLiteral("com1")), -1);
    EXPECT_EQ(letzte.ergebnis.fehler, ENODEV);
    EXPECT_TRUE(letzte.ergebnis.text.endsWith(QStringLiteral("ttyS0 ist die Konsole des Systems, %1:%2)")
                                                  .arg(major(null.st_rdev))
                                                  .arg(minor(null.st_rdev))))
        << letzte.ergebnis.text.toStdString();
    EXPECT_TRUE(mitKonsole.geraetBeschreiben(QStringLiteral("com1")).contains(QStringLiteral("Konsole des Systems")));
}

// The tool tip of the Parameter line: where the name leads, link by link, or why nowhere.
TEST_F(PortLinux, DescribesWhereANameLeads) {
    const QString beschreibung = port.geraetBeschreiben(QStringLiteral("com1"));
    EXPECT_EQ(beschreibung,
              QStringLiteral("COM1 → ") + basis.path() + QStringLiteral("/dosdevices/com1 → ") + slavePfad)
        << beschreibung.toStdString();
    // A by-id style link in between: the mapping's target, then the node it ends at.
    const QString byId = basis.path() + QStringLiteral("/by-id/usb-FTDI_X-if00-port0");
    QDir().mkpath(QFileInfo(byId).path());
    ASSERT_EQ(::symlink(QFile::encodeName(slavePfad).constData(), QFile::encodeName(byId).constData()), 0);
    verweisen(QStringLiteral("com4"), byId);
    EXPECT_EQ(port.geraetBeschreiben(QStringLiteral("com4")), QStringLiteral("COM4 → ") + basis.path() +
                                                                  QStringLiteral("/dosdevices/com4 → ") +
                                                                  byId + QStringLiteral(" = ") + slavePfad);
    EXPECT_TRUE(
        port.geraetBeschreiben(QStringLiteral("com9")).startsWith(QStringLiteral("COM9 → /dev/ttyS8")));
    verweisen(QStringLiteral("com3"), basis.path() + QStringLiteral("/fehlt"));
    EXPECT_EQ(port.geraetBeschreiben(QStringLiteral("com3")),
              QStringLiteral("COM3 → ") + basis.path() + QStringLiteral("/dosdevices/com3 → ") +
                  basis.path() + QStringLiteral("/fehlt: ") + QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_TRUE(port.geraetBeschreiben(QStringLiteral("com0")).contains(QStringLiteral("COM1 bis COM255")));

    // An open handle names the node it holds, whatever links led there, for the journal.
    const int h = lopen(port, QStringLiteral("com4"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(port.geraetName(h), slavePfad);
    port._lclose(h);
    EXPECT_TRUE(port.geraetName(h).isEmpty());
}

// A program directory named in Latin-1 (copied from an old disk): the open, the watch of the
// open link and the tool tip all go by the directory's bytes. A watch that looked by a
// decoded name would find no such file one tick after every open and drop a good link.
TEST_F(PortLinux, AProgramDirectoryNamedInLatin1IsOpenedAndWatchedByItsBytes) {
    const Pfad latin1 = pfadAus(basis.path()) / "Gr\xe4"
                                                "fe";
    ASSERT_EQ(::mkdir(latin1.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((latin1 / "dosdevices").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(slavePfad).constData(), (latin1 / "dosdevices/com1").c_str()), 0);
    LinuxSeriell alt([&] { return latin1; }, pfadAus(sperren.path()));
    const int h = lopen(alt, QStringLiteral("com1"));
    ASSERT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(alt.verbindungPruefen(h).text, QString()) << "the held device is where the name leads";
    EXPECT_EQ(alt.verbindungPruefen(h).text, QString());
    EXPECT_EQ(alt.geraetBeschreiben(QStringLiteral("com1")), QStringLiteral("COM1 → ") + basis.path() +
                                                                 QStringLiteral("/Gräfe/dosdevices/com1 → ") +
                                                                 slavePfad);
    EXPECT_TRUE(alt._lclose(h).gut());
    // QTemporaryDir cannot name what it would have to remove.
    std::filesystem::remove_all(latin1.bytes().toStdString());
}

// The system console and a virtual terminal are the machine's own screen and keyboard: the
// module refuses them unopened, and ostra-com refuses to map them, in the same words.
TEST_F(PortLinux, AConsoleAndAVirtualTerminalAreRefusedByTheModuleAndByOstraComAlike) {
    for (const char* geraet : {"/dev/console", "/dev/tty1"}) {
        SCOPED_TRACE(geraet);
        struct stat st {};
        if (::stat(geraet, &st) != 0)
            continue;
        const QString grund = geraetPruefen(Pfad(geraet)).grund;
        ASSERT_TRUE(grund.startsWith(QStringLiteral("keine serielle Schnittstelle (")))
            << grund.toStdString();
        verweisen(QStringLiteral("com2"), QString::fromLatin1(geraet));
        EXPECT_EQ(lopen(port, QStringLiteral("com2")), -1);
        EXPECT_EQ(letzte.ergebnis.text, basis.path() + QStringLiteral("/dosdevices/com2: ") + grund);
        QProcess com;
        com.start(QStringLiteral(OSTRA_BAU "/tools/ostra-com/ostra-com"),
                  {QStringLiteral("--programm"), basis.path(), QStringLiteral("set"), QStringLiteral("com3"),
                   QString::fromLatin1(geraet)});
        ASSERT_TRUE(com.waitForFinished(10000));
        const QString fehler = QString::fromUtf8(com.readAllStandardError());
        EXPECT_EQ(com.exitCode(), 4) << fehler.toStdString();
        EXPECT_TRUE(fehler.contains(QString::fromLatin1(geraet) + QStringLiteral(": ") + grund +
                                    QStringLiteral(": ")))
            << fehler.toStdString();
        EXPECT_FALSE(QFileInfo::exists(basis.path() + QStringLiteral("/dosdevices/com3")));
    }
}

// Another user's terminal (a shell's pty, group tty) is no port, also for root: refused like a
// missing device, unopened (its owner's screen gets no byte, its settings stay), with the
// reason, by the module and by ostra-com in the same words. A pty of the running user's own,
// or one a bridge gave to the group dialout, is a port.
TEST_F(PortLinux, AnotherUsersTerminalIsNoPortForTheModuleNorForOstraCom) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a terminal to another user";
    const QByteArray knoten = QFile::encodeName(slavePfad);
    struct stat vorher {};
    ASSERT_EQ(::stat(knoten.constData(), &vorher), 0);
    const uid_t anderer = test::fremdeKennung(5);
    ASSERT_EQ(::chown(knoten.constData(), anderer, vorher.st_gid), 0);
    const termios eingestellt = anlagenSicht();

    const QString grund = geraetPruefen(Pfad(knoten)).grund;
    EXPECT_TRUE(
        grund.startsWith(QStringLiteral("keine serielle Schnittstelle (Terminal eines anderen Benutzers: ")))
        << grund.toStdString();
    const int beobachter = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(beobachter, 0);
    ASSERT_GE(::inotify_add_watch(beobachter, knoten.constData(), IN_OPEN), 0);
    EXPECT_EQ(lopen(port, QStringLiteral("com1")), -1);
    EXPECT_EQ(letzte.ergebnis.text, basis.path() + QStringLiteral("/dosdevices/com1: ") + grund);
    char puffer[256];
    EXPECT_LT(::read(beobachter, puffer, sizeof puffer), 0) << "the terminal was opened";
    ::close(beobachter);
    EXPECT_EQ(anlagenSicht().c_lflag, eingestellt.c_lflag) << "the terminal's settings changed";
    EXPECT_TRUE(angekommen().isEmpty());
    QProcess com;
    com.start(QStringLiteral(OSTRA_BAU "/tools/ostra-com/ostra-com"),
              {QStringLiteral("--programm"), basis.path(), QStringLiteral("set"), QStringLiteral("com3"),
               slavePfad});
    ASSERT_TRUE(com.waitForFinished(10000));
    const QString fehler = QString::fromUtf8(com.readAllStandardError());
    EXPECT_EQ(com.exitCode(), 4) << fehler.toStdString();
    EXPECT_TRUE(fehler.contains(grund)) << fehler.toStdString();
    EXPECT_FALSE(QFileInfo::exists(basis.path() + QStringLiteral("/dosdevices/com3")));

    // Given to dialout, as a bridge's pty is: a port.
    if (const group* dialout = ::getgrnam("dialout")) {
        ASSERT_EQ(::chown(knoten.constData(), anderer, dialout->gr_gid), 0);
        const int h = lopen(port, QStringLiteral("com1"));
        EXPECT_GE(h, 0) << letzte.ergebnis.text.toStdString();
        if (h >= 0)
            port._lclose(h);
    }
    // The running user's own: a port. And seen from the other user, root's is not theirs.
    ASSERT_EQ(::chown(knoten.constData(), vorher.st_uid, vorher.st_gid), 0);
    const int h = lopen(port, QStringLiteral("com1"));
    EXPECT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    port._lclose(h);
    EXPECT_TRUE(test::alsBenutzer(anderer, [&] {
        const Geraetebefund b = geraetPruefen(Pfad(knoten));
        return !b.terminal && b.grund.contains(QStringLiteral("Terminal eines anderen Benutzers: root (0)"));
    }));
}

// DOSDEVICES/COM1 as a Windows installation or a wine prefix spells it.
TEST_F(PortLinux, TheMappingIsFoundInAnyCase) {
    QTemporaryDir gross;
    const QString ordner = gross.path() + QStringLiteral("/DOSDEVICES");
    QDir().mkpath(ordner);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(slavePfad).constData(), QFile::encodeName(ordner + "/COM1").constData()),
        0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(slavePfad).constData(), QFile::encodeName(ordner + "/Com2").constData()),
        0);
    LinuxSeriell grossPort([&] { return pfadAus(gross.path()); });
    EXPECT_EQ(grossPort.geraetePfad(QStringLiteral("com1")), pfadAus(ordner + QStringLiteral("/COM1")));
    EXPECT_EQ(grossPort.geraetePfad(QStringLiteral("com2")), pfadAus(ordner + QStringLiteral("/Com2")));
    const int h = lopen(grossPort, QStringLiteral("com1"));
    EXPECT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    grossPort._lclose(h);
}

TEST_F(PortLinux, VanishedDeviceWritesNothingAndDoesNotHang) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    ::close(master);
    master = -1;
    const auto anfang = Uhr::now();
    int geschrieben = -1;
    EXPECT_FALSE(schreibe(port, h, QByteArray("ATZ\r\n"), 5, geschrieben));
    EXPECT_EQ(geschrieben, 0);
    EXPECT_EQ(port._lwrite(h, QByteArray("\x0F", 1), 1).anzahl, 0);
    port.EscapeCommFunction(h, SETXOFF);
    EXPECT_TRUE(port._lclose(h).gut());
    EXPECT_LT(msSeit(anfang), 500);
}

TEST_F(PortLinux, HandlesNotOpenedHereFailWithoutEffect) {
    const termios vorher = anlagenSicht();
    DCB dcb;
    BuildCommDCBA(QStringLiteral("19200,n,8,2"), dcb);
    // -1, and a live descriptor of the same device that this object did not open.
    for (const int fremd : {-1, slave}) {
        int geschrieben = -1;
        EXPECT_FALSE(schreibe(port, fremd, QByteArray("x"), 1, geschrieben));
        EXPECT_EQ(geschrieben, 0);
        EXPECT_EQ(port._lwrite(fremd, QByteArray("y"), 1).ergebnis.fehler, EBADF);
        EXPECT_FALSE(port.SetCommTimeouts(fremd, COMMTIMEOUTS{}));
        EXPECT_FALSE(port.SetCommState(fremd, dcb));
        EXPECT_FALSE(port.SetupComm(fremd, 1024, 256));
        EXPECT_FALSE(port.EscapeCommFunction(fremd, SETXOFF));
        EXPECT_EQ(port._lclose(fremd).fehler, EBADF);
    }
    EXPECT_EQ(angekommen(), QByteArray());
    EXPECT_NE(fcntl(slave, F_GETFD), -1); // still open
    const termios nachher = anlagenSicht();
    EXPECT_EQ(nachher.c_cflag, vorher.c_cflag);
    EXPECT_EQ(nachher.c_lflag, vorher.c_lflag);
}

// The link watch on real pseudo-terminals: a hang-up of the other end, a write that fails
// on it, and a COM name that now leads to another device or to none; nothing is read.
TEST_F(PortLinux, WatchHearsAHangUpWithoutReadingAByteAndAWriteOnItFailsWithEio) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    EXPECT_EQ(port.verbindungPruefen(h).text, QString()) << "a good link";
    // The loss descriptor is what the event loop watches: quiet while the link stands.
    const int melder = port.verlustMelder(h);
    ASSERT_GE(melder, 0);
    auto meldet = [&] {
        pollfd p{melder, POLLIN, 0};
        return poll(&p, 1, 50) == 1;
    };
    EXPECT_FALSE(meldet());
    ASSERT_EQ(::write(master, "x", 1), 1); // a byte waiting to be read is no loss, and stays unread
    warten(20);
    EXPECT_EQ(port.verbindungPruefen(h).text, QString());
    EXPECT_FALSE(meldet()) << "bytes that nobody reads wake nobody";
    int wartend = 0;
    ASSERT_EQ(ioctl(slave, FIONREAD, &wartend), 0);
    EXPECT_EQ(wartend, 1) << "the watch read nothing";

    ::close(master); // the adapter is pulled
    master = -1;
    EXPECT_TRUE(meldet()) << "the hang-up wakes the event loop";
    const QString grund = port.verbindungPruefen(h).text;
    EXPECT_TRUE(grund.contains(QStringLiteral("dosdevices/com1"))) << grund.toStdString();
    EXPECT_TRUE(grund.contains(QStringLiteral("getrennt"))) << grund.toStdString();
    EXPECT_LE(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 0);
    EXPECT_TRUE(port._lclose(h).gut());
    EXPECT_NE(port.verbindungPruefen(h).text, QString()) << "a handle let go is no link";
    EXPECT_EQ(port.verlustMelder(h), -1);
}

TEST_F(PortLinux, FailedWriteCountsAsLossAtTheNextLook) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    ::close(master);
    master = -1;
    EXPECT_LE(port._lwrite(h, QByteArray("\x06", 1), 1).anzahl, 0);
    EXPECT_FALSE(port.verbindungPruefen(h).text.isEmpty());
    port._lclose(h);
}

TEST_F(PortLinux, WatchNoticesTheComNameNowLeadingToAnotherDeviceOrToNone) {
    const int h = oeffnen();
    ASSERT_GE(h, 0);
    int master2 = -1;
    int slave2 = -1;
    char name2[256] = {};
    ASSERT_EQ(openpty(&master2, &slave2, name2, nullptr, nullptr), 0);
    verweisen(QStringLiteral("com1"), QString::fromLocal8Bit(name2));
    const QString grund = port.verbindungPruefen(h).text;
    EXPECT_TRUE(grund.contains(QStringLiteral("anderen Gerät"))) << grund.toStdString();

    verweisen(QStringLiteral("com1"), basis.path() + QStringLiteral("/dosdevices/abgezogen"));
    EXPECT_FALSE(port.verbindungPruefen(h).text.isEmpty()) << "a dangling name";

    verweisen(QStringLiteral("com1"), slavePfad); // back to the one held
    EXPECT_EQ(port.verbindungPruefen(h).text, QString());
    port._lclose(h);
    ::close(master2);
    ::close(slave2);
}

// The UUCP lock file of the held device: its path in the test's lock folder, and what it holds.
QString sperrDatei(const QTemporaryDir& sperren, const QString& slavePfad) {
    return sperren.path() + QStringLiteral("/LCK..") +
           slavePfad.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QByteArray inhalt(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

QByteArray pidText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

TEST_F(PortLinux, LockFileNamesUsWhileHeldAndGoesWithTheClose) {
    const QString datei = sperrDatei(sperren, slavePfad);
    ASSERT_TRUE(datei.contains(QStringLiteral("/LCK..pts_"))) << datei.toStdString();
    const int h = oeffnen();
    ASSERT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(inhalt(datei), pidText(getpid()));
    EXPECT_EQ(QFileInfo(datei).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    // Nothing else is left in the folder: the temporary file went after the link.
    EXPECT_EQ(QDir(sperren.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    EXPECT_TRUE(port._lclose(h).gut());
    EXPECT_FALSE(QFileInfo::exists(datei));

    // Every other release path goes through the same place: the backend going away.
    {
        LinuxSeriell zweiter([this] { return pfadAus(basis.path()); }, pfadAus(sperren.path()));
        ASSERT_GE(lopen(zweiter, QStringLiteral("com1")), 0);
        EXPECT_TRUE(QFileInfo::exists(datei));
    }
    EXPECT_FALSE(QFileInfo::exists(datei));
}

TEST_F(PortLinux, StaleOrPlantedLocksAreClearedAndTheOpenGoesOn) {
    const QString datei = sperrDatei(sperren, slavePfad);
    // A dead PID; a living one (PID 1) that does not hold the device; garbage; a binary PID
    // of an old program; an empty file; a link to a file of someone else's.
    const pid_t tot = fork();
    ASSERT_GE(tot, 0);
    if (tot == 0)
        _exit(0);
    ASSERT_EQ(waitpid(tot, nullptr, 0), tot);
    const int32_t binaer = 1;
    const QByteArray faelle[] = {pidText(tot), pidText(1), QByteArray("kein pid\n"),
                                 QByteArray(reinterpret_cast<const char*>(&binaer), 4), QByteArray()};
    for (const QByteArray& alt : faelle) {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(alt);
        f.close();
        const int h = oeffnen();
        ASSERT_GE(h, 0) << alt.toStdString() << ": " << letzte.ergebnis.text.toStdString();
        EXPECT_EQ(inhalt(datei), pidText(getpid()));
        EXPECT_TRUE(port._lclose(h).gut());
        EXPECT_FALSE(QFileInfo::exists(datei));
    }
    const QString fremd = basis.path() + QStringLiteral("/fremd");
    {
        QFile f(fremd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pidText(getppid()));
    }
    ASSERT_EQ(symlink(QFile::encodeName(fremd).constData(), QFile::encodeName(datei).constData()), 0);
    const int h = oeffnen();
    ASSERT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(inhalt(datei), pidText(getpid()));
    EXPECT_EQ(inhalt(fremd), pidText(getppid())); // the link went, not what it pointed to
    EXPECT_TRUE(port._lclose(h).gut());
}

TEST_F(PortLinux, LivingHolderOfTheLockKeepsThePortAndIsNamed) {
    // Another process with the device open, as minicom holds it: it inherits the slave.
    int weck[2];
    ASSERT_EQ(pipe(weck), 0);
    const pid_t halter = fork();
    ASSERT_GE(halter, 0);
    if (halter == 0) {
        ::close(weck[1]);
        char b;
        [[maybe_unused]] const ssize_t n = ::read(weck[0], &b, 1);
        _exit(0);
    }
    ::close(weck[0]);
    const QString datei = sperrDatei(sperren, slavePfad);
    {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pidText(halter));
    }
    EXPECT_EQ(lopen(port, QStringLiteral("com1")), -1);
    EXPECT_TRUE(letzte.ergebnis.text.contains(QStringLiteral("belegt von PID %1").arg(halter)))
        << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(inhalt(datei), pidText(halter)); // their lock stays
    // The device was let go again: the line is not ours.
    int exklusiv = 1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exklusiv), 0);
    EXPECT_EQ(exklusiv, 0);

    ::close(weck[1]);
    ASSERT_EQ(waitpid(halter, nullptr, 0), halter);
    const int h = oeffnen();
    EXPECT_GE(h, 0) << letzte.ergebnis.text.toStdString();
    EXPECT_EQ(inhalt(datei), pidText(getpid()));
}

TEST_F(PortLinux, LockFolderWeMayNotWriteInIsNoFailureAndIsSaidOnce) {
    LinuxPort termios(pfadAus(basis.path() + QStringLiteral("/gibt-es-nicht")));
    QStringList hinweise;
    termios.hinweiseAn([&](const QString& t) { hinweise.append(t); });
    for (int runde = 0; runde < 2; ++runde) {
        int h = -1;
        const PortErgebnis e = termios.oeffnen(pfadAus(slavePfad), h);
        ASSERT_TRUE(e.gut()) << e.text.toStdString();
        EXPECT_TRUE(termios.schliessen(h).gut());
    }
    ASSERT_EQ(hinweise.size(), 1) << hinweise.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(hinweise[0].contains(QStringLiteral("gibt-es-nicht"))) << hinweise[0].toStdString();
}

} // namespace
} // namespace ostra
