// The link owner with the real services on pseudo-terminals: the termios port, the inotify
// watch of the names on the device's way and the held device's loss descriptor, the Qt timer.
// What the kernel tells must reach the owner at once, and nothing else may.
#include "foundation/posix.h"
#include "port/port_linux.h"
#include "startup/geraetewacht_linux.h"
#include "startup/wecker_qt.h"
#include "support/schleife.h"
#include "support/testmodul.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace ostra {
namespace {

using test::bis;
using test::laufen;
using test::prozessorSekunden;
using test::TestModul;

struct Pty {
    int master = -1;
    Pfad slave;
    Pty() {
        char name[256] = {};
        int s = -1;
        if (::openpty(&master, &s, name, nullptr, nullptr) == 0) {
            ::close(s); // the module opens its end; the telephone system holds the master
            slave = Pfad(QByteArray(name));
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() { schliessen(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void schliessen() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    QByteArray empfangen() const {
        QByteArray alles;
        char puffer[256];
        ssize_t n = 0;
        while ((n = ::read(master, puffer, sizeof puffer)) > 0)
            alles.append(puffer, n);
        return alles;
    }
};

class WiederkehrPty : public ::testing::Test {
protected:
    // The real services first: the module's link owner, made with the module, goes before them.
    QTemporaryDir sperren; // stands in for /run/lock
    LinuxSeriell port{[this] { return t.m.s.BasisPfad; }, pfadAus(sperren.path())};
    Sammelmelder sammel;
    InotifyGeraetewacht wacht{sammel};
    QtWecker wecker;
    TestModul t;
    Modul& m = t.m;

    void SetUp() override {
        m.d.seriell = &port;
        m.d.wacht = &wacht;
        m.d.wecker = &wecker;
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.Debug = true;
        ASSERT_EQ(::mkdir((m.s.BasisPfad / "dosdevices").c_str(), 0755), 0);
    }
    void TearDown() override { m.leitung->abmelden(QStringLiteral("Test zu Ende")); }

    // Points com1 at `ziel` in one step, as ostra-com does.
    void verweisen(const Pfad& ziel) {
        const Pfad neu = m.s.BasisPfad / "dosdevices/.com1.neu";
        ASSERT_EQ(::symlink(ziel.c_str(), neu.c_str()), 0);
        ASSERT_EQ(::rename(neu.c_str(), (m.s.BasisPfad / "dosdevices/com1").c_str()), 0);
    }
    int versuche() const {
        return static_cast<int>(t.ansicht.logZeilen.filter(QStringLiteral("Schnittstelle Handle:")).size());
    }
};

// A port another program holds: the module waits for that program to close it. Other
// terminals that come and go meanwhile in /dev/pts start no attempt; the holder's close does,
// at once.
TEST_F(WiederkehrPty, BusyPortIsOpenedWhenItsHolderLetsGoAndNotForOtherTerminals) {
    Pty anlage;
    ASSERT_FALSE(anlage.slave.leer());
    verweisen(anlage.slave);
    LinuxPort halter(pfadAus(sperren.path()));
    int gehalten = -1;
    ASSERT_TRUE(halter.oeffnen(anlage.slave, gehalten));
    Schnittstelle(m, 1);
    ASSERT_EQ(m.leitung->zustand(), Verbindungszustand::WartetAufNeuversuch);
    ASSERT_TRUE(t.ansicht.grund.contains(QStringLiteral("belegt"))) << t.ansicht.grund.toStdString();

    const int vorher = versuche();
    for (int i = 0; i < 20; ++i) {
        Pty fremd; // another program's terminal, made and gone
        laufen(20);
    }
    laufen(100);
    EXPECT_EQ(versuche(), vorher) << "other terminals start no attempt";

    QElapsedTimer seit;
    seit.start();
    ASSERT_TRUE(halter.schliessen(gehalten));
    ASSERT_TRUE(bis([&] { return m.leitung->PortOffen(); }, 1500));
    EXPECT_LT(seit.elapsed(), 500) << "the holder's close is the signal";
    EXPECT_EQ(versuche(), vorher + 1);
    laufen(50);
    EXPECT_EQ(anlage.empfangen(), QByteArray("\x06", 1));
}

// The telephone system sends and nobody reads: the link costs nothing while it waits, and a
// hang-up of the held descriptor is still seen at once, though every name on the way stays as
// it was (there is no receive-poll tick here: only the kernel can tell). Then the adapter is
// pulled, which takes its node away too.
TEST_F(WiederkehrPty, HangUpIsSeenAtOnceAndBytesWaitingUnreadCostNothing) {
    Pty anlage;
    verweisen(anlage.slave);
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    const QByteArray satz(300, 'A');
    ASSERT_EQ(::write(anlage.master, satz.constData(), static_cast<size_t>(satz.size())), satz.size());
    laufen(50);
    const double cpu = prozessorSekunden();
    laufen(1000);
    EXPECT_LT(prozessorSekunden() - cpu, 0.05) << "no busy loop over the unread bytes";
    EXPECT_TRUE(m.leitung->PortOffen());

    auto verloren = [&] { return t.ansicht.logZeilen.filter(QStringLiteral("Verbindung verloren")).size(); };
    const Deskriptor eigene(::open(anlage.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(eigene);
    QElapsedTimer seit;
    seit.start();
    ASSERT_EQ(::ioctl(eigene.fd(), TIOCVHANGUP), 0) << "needs root";
    ASSERT_TRUE(bis([&] { return verloren() == 1; }, 2000));
    EXPECT_LT(seit.elapsed(), 100);
    EXPECT_TRUE(t.ansicht.logZeilen.filter(QStringLiteral("Verbindung verloren"))
                    .first()
                    .contains(QStringLiteral("aufgelegt")));
    // The node is still there and opens again: the link is back at once.
    ASSERT_TRUE(bis([&] { return m.leitung->PortOffen(); }, 500));

    seit.start();
    anlage.schliessen(); // the adapter is pulled
    ASSERT_TRUE(bis([&] { return verloren() == 2; }, 2000));
    EXPECT_LT(seit.elapsed(), 100);
    EXPECT_EQ(m.leitung->zustand(), Verbindungszustand::WartetAufNeuversuch);
}

// An adapter whose node appears before udev has given it its group: the module may not open
// it yet, and is told when the node's rights change, not at its next blind retry. The module
// runs as another user for the file system (setfsuid: this thread's checks only), so that the
// rights count; the test changes them as root.
TEST_F(WiederkehrPty, RightsThatComeLateAreSeenWhenTheyChange) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to look at files as another user";
    Pty anlage;
    verweisen(anlage.slave);
    ASSERT_EQ(::chmod(anlage.slave.c_str(), 0600), 0);
    for (const Pfad& ordner : {m.s.BasisPfad, m.s.BasisPfad / "dosdevices", m.s.KundenPfad, m.s.EmpfangsPfad})
        ASSERT_EQ(::chmod(ordner.c_str(), 0755), 0);
    const uid_t fremd = 47113;
    struct Zurueck {
        ~Zurueck() {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    } zurueck;
    ::setfsgid(fremd);
    ::setfsuid(fremd);
    Schnittstelle(m, 1);
    ASSERT_EQ(m.leitung->zustand(), Verbindungszustand::WartetAufNeuversuch);
    EXPECT_TRUE(t.ansicht.grund.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
        << t.ansicht.grund.toStdString();
    laufen(100);

    QElapsedTimer seit;
    seit.start();
    ::setfsuid(0);
    ASSERT_EQ(::chmod(anlage.slave.c_str(), 0666), 0); // udev gives the node its group
    ::setfsuid(fremd);
    ASSERT_TRUE(bis([&] { return m.leitung->PortOffen(); }, 1500)) << t.ansicht.grund.toStdString();
    EXPECT_LT(seit.elapsed(), 500) << "the rights' change is the signal, not the blind retry";
    laufen(50);
    EXPECT_EQ(anlage.empfangen(), QByteArray("\x06", 1));
}

// com1 pointed from one live device to another: the module notices when the name changes,
// lets the old one go and greets the new one at once.
TEST_F(WiederkehrPty, RepointedNameIsSeenAtOnceAndTheOtherDeviceGetsTheLink) {
    Pty alt;
    Pty neu;
    verweisen(alt.slave);
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    laufen(1100); // held longer than a second: no wait before the next open
    EXPECT_EQ(alt.empfangen(), QByteArray("\x06", 1));

    QElapsedTimer seit;
    seit.start();
    verweisen(neu.slave);
    QByteArray bekommen;
    ASSERT_TRUE(bis([&] { return (bekommen += neu.empfangen()) == QByteArray("\x06", 1); }, 2000))
        << t.ansicht.logZeilen.join(u'\n').toStdString();
    EXPECT_LT(seit.elapsed(), 500);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_TRUE(t.ansicht.logZeilen.filter(QStringLiteral("anderen Gerät")).size() == 1);
    EXPECT_TRUE(alt.empfangen().isEmpty()) << "the old device was let go without a word";
}

} // namespace
} // namespace ostra
