// The link procedures over the real termios backend on a pseudo-terminal: what the
// telephone system receives, byte for byte.
#include "port/port_linux.h"
#include "support/testmodul.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace ostra {
namespace {

using test::TestModul;

// Gives each test its own pseudo-terminal, which the module reaches as dosdevices/com1 below its
// base path. The test reads the master as the telephone system would, after the bytes have passed
// through the real termios settings.
class VerbindungPty : public ::testing::Test {
protected:
    TestModul t;
    Modul& m = t.m;
    LinuxSeriell port{[this] { return m.s.BasisPfad; }};
    int master = -1;
    int slave = -1; // held by the test, as the telephone system holds its end

    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Non-blocking, so that a read in empfangen() cannot stall the test when nothing is there.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        QDir().mkpath(qtPfad(m.s.BasisPfad / "dosdevices"));
        ASSERT_EQ(symlink(name, (m.s.BasisPfad / "dosdevices/com1").c_str()), 0);
        m.d.seriell = &port;
        m.s.ComDaten = QStringLiteral("|1|19200|e,7,2|");
    }
    void TearDown() override {
        // Closes the link while both ends of the pty still exist; where a test has closed it
        // already, this is a second close.
        Schnittstelle(m, 2);
        ::close(master);
        ::close(slave);
    }

    // Everything that reached the telephone system so far.
    QByteArray empfangen() {
        QByteArray alles;
        char puffer[512];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // 50 ms without a byte ends the collection, so an empty result means silence for that
            // long. Each call takes away what it returns.
            if (poll(&p, 1, 50) <= 0)
                break;
            const ssize_t n = ::read(master, puffer, sizeof puffer);
            if (n <= 0)
                break;
            alles.append(puffer, n);
        }
        return alles;
    }
};

TEST_F(VerbindungPty, EtxModeSendsOneAckAfterOpenAndOneSiBeforeClose) {
    m.s.Endzeichen = 3;
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(empfangen(), QByteArray("\x06", 1));
    termios eingestellt{};
    // On Linux the master reports the slave's settings, here those from "|1|19200|e,7,2|": 19200
    // baud and, from the last 2, CSTOPB. The pty driver itself forces eight data bits and no
    // parity, so those two cannot be checked here.
    ASSERT_EQ(tcgetattr(master, &eingestellt), 0);
    EXPECT_EQ(cfgetospeed(&eingestellt), B19200);
    EXPECT_TRUE(eingestellt.c_cflag & CSTOPB);
    EXPECT_TRUE(eingestellt.c_iflag & IXON);
    EXPECT_TRUE(eingestellt.c_iflag & IXOFF);
    EXPECT_FALSE(eingestellt.c_iflag & IXANY);

    Schnittstelle(m, 2);
    EXPECT_EQ(empfangen(), QByteArray("\x0f", 1));
}

TEST_F(VerbindungPty, OtherModesSendNothingOnOpenAndClose) {
    m.s.Endzeichen = 13;
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    Schnittstelle(m, 2);
    EXPECT_TRUE(empfangen().isEmpty());
}

TEST_F(VerbindungPty, ResetReopensWithOneAckAndNoSi) {
    m.s.Endzeichen = 3;
    Schnittstelle(m, 1);
    // Takes away the ACK of the first open, so that the check below sees only the Reset's bytes.
    empfangen();
    frm1_cmd4_Click(m);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(empfangen(), QByteArray("\x06", 1));
}

TEST_F(VerbindungPty, CommandsAndTheTestLineArriveWithCrLf) {
    m.s.Endzeichen = 13;
    Schnittstelle(m, 1);
    // Only the text between the first two bars goes out: "rest" is dropped, and ü travels as the
    // single byte FC.
    EXPECT_TRUE(BefelSenden(m, QStringLiteral("|Gebühr 12|rest|")));
    frm1_cmd5_Click(m);
    EXPECT_EQ(empfangen(), QByteArray("Geb\xfchr 12\r\n14.07.2026, 12:34:56 Test Befehl\r\n"));
}

TEST_F(VerbindungPty, SecondModuleOnTheSamePortFailsAndLeavesTheFirstAlone) {
    m.s.Endzeichen = 3;
    Schnittstelle(m, 1);
    empfangen();
    TestModul zweiter;
    // It uses the first module's base path, so both modules' com1 is the same pty.
    LinuxSeriell zweiterPort{[this] { return m.s.BasisPfad; }};
    zweiter.m.d.seriell = &zweiterPort;
    zweiter.m.s.ComDaten = m.s.ComDaten;
    zweiter.m.s.Endzeichen = 3;
    Schnittstelle(zweiter.m, 1);
    EXPECT_FALSE(zweiter.m.leitung->PortOffen());
    EXPECT_EQ(zweiter.ansicht.status, QStringLiteral("COM1 Fehler..."));
    EXPECT_FALSE(zweiter.ansicht.grund.isEmpty()) << "the reason is shown";
    EXPECT_TRUE(empfangen().isEmpty());
    BefelSenden(m, QStringLiteral("|NOCH DA|"));
    EXPECT_EQ(empfangen(), QByteArray("NOCH DA\r\n"));
}

} // namespace
} // namespace ostra
