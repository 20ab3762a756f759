// The network port's protocol against a real ser2net (Debian's package) serving a
// pseudo-terminal on a free port of 127.0.0.1: what it answers, what reaches the line.
// The whole module against it: tests/e2e/netzport_test.py.
#include "port/netz_aushandlung.h"
#include "port/netzverbindung_linux.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace ostra::netz {
namespace {

const char* const Programm = "/usr/sbin/ser2net";

// Binding to port 0 lets the kernel choose, and getsockname tells which port it took. The socket
// closes on return, which leaves the port to ser2net.
uint16_t freierPort() {
    Deskriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1:`port` (from /proc/net/tcp, without connecting:
// ser2net would count a probe as its client).
bool lauscht(uint16_t port) {
    std::ifstream tcp("/proc/net/tcp");
    char suche[32];
    std::snprintf(suche, sizeof suche, "0100007F:%04X", port);
    for (std::string zeile; std::getline(tcp, zeile);)
        if (zeile.find(suche) != std::string::npos && zeile.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

// ser2net with a configuration of its own, its device the slave of a pty whose master is
// the telephone system.
class Ser2net {
public:
    // If no pty can be opened, the constructor leaves early with pid_ at -1. laeuft() is then
    // false, so tests have to assert it before they use the server.
    explicit Ser2net(Netzziel::Art art) {
        int m = -1, s = -1;
        if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0)
            return;
        anlage_ = Deskriptor(m);
        geraet_ = Deskriptor(s); // held, so that no byte is lost to a hang-up
        ::fcntl(m, F_SETFL, O_NONBLOCK);
        port_ = freierPort();
        const std::string datei = ordner_.filePath(QStringLiteral("ser2net.yaml")).toStdString();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the child reads it. kickolduser is off so that a second client is turned away
        // instead of replacing the first.
        std::ofstream(datei) << "%YAML 1.1\n---\nconnection: &test\n    accepter: "
                             << (art == Netzziel::Art::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp")
                             << ",127.0.0.1," << port_
                             << "\n    enable: on\n    options:\n      kickolduser: false\n"
                             << "    connector: serialdev," << ::ptsname(m) << ",9600n81,local\n";
        // With -n ser2net does not detach, so pid_ remains the server itself and the destructor
        // can end it. If the exec fails, the child leaves with _exit and never runs on into the
        // test code.
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(Programm, Programm, "-n", "-c", datei.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Waits up to about two seconds, 200 times 10 ms, for the port to open. Running out is not
        // reported here; laeuft() shows it.
        for (int i = 0; i < 200 && !lauscht(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ziel_.art = art;
        ziel_.host = "127.0.0.1";
        ziel_.port = port_;
    }
    ~Ser2net() {
        // The check matters: kill with -1 would signal every process we may signal. Waiting for
        // the child means that the server is gone before the members close the pty and remove its
        // configuration.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool laeuft() const { return pid_ > 0 && lauscht(port_); }
    const Netzziel& ziel() const { return ziel_; }
    termios leitung() const {
        // Asked on the master, Linux returns the settings of the slave, which are the ones ser2net
        // has made.
        termios t{};
        ::tcgetattr(anlage_.fd(), &t);
        return t;
    }
    // What reached the telephone system within `ms`.
    QByteArray angekommen(int ms) {
        QByteArray alles;
        const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Reads for the whole time instead of stopping at the first pause, so surplus bytes that
        // come late are caught too.
        while (std::chrono::steady_clock::now() < ende) {
            pollfd p{anlage_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                char b[4096];
                const ssize_t n = ::read(anlage_.fd(), b, sizeof b);
                if (n > 0)
                    alles.append(b, n);
            }
        }
        return alles;
    }

private:
    QTemporaryDir ordner_;
    Deskriptor anlage_;
    Deskriptor geraet_;
    uint16_t port_ = 0;
    // Stays -1 until a child has been started.
    pid_t pid_ = -1;
    Netzziel ziel_;
};

class NetzSer2net : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own.
        if (::access(Programm, X_OK) != 0)
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net; bash setup.sh deps)";
    }
};

TEST_F(NetzSer2net, TheLineGetsTheSettingsAndTheBytesArriveAsSent) {
    Ser2net server(Netzziel::Art::Rfc2217);
    ASSERT_TRUE(server.laeuft());
    Aufbau a = aufbauen(server.ziel(), Aufbaufrist);
    ASSERT_TRUE(a.ergebnis.gut()) << a.ergebnis.text.toStdString();
    EXPECT_TRUE(a.binaer);

    DCB dcb;
    dcb.BaudRate = 19200;
    dcb.ByteSize = 8;
    dcb.Parity = DCB::Paritaet::Keine;
    dcb.StopBits = DCB::Stopp::Zwei;
    dcb.fOutX = dcb.fInX = true;
    ASSERT_TRUE(
        schreiben(a.socket.fd(), rfc2217::leitungEinstellen(dcb) + rfc2217::dtr(true), 1000).ergebnis.gut());
    // The length is given because the data ends in a NUL. The bytes are those an escaping error
    // would change: 0xff, CR LF, and a CR followed by a real NUL, which must arrive exactly once.
    const QByteArray daten("\x06"
                           "A\xff"
                           "B\r\n\r\x00",
                           8);
    ASSERT_TRUE(schreiben(a.socket.fd(), rfc2217::maskiert(daten), 1000).ergebnis.gut());
    // The wait also gives ser2net time to apply the settings, so the line is looked at only
    // afterwards.
    EXPECT_EQ(server.angekommen(300), daten);
    termios t = server.leitung();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_NE(t.c_iflag & IXOFF, 0u);

    // Now the other way round: the second stop bit and the flow control have to be taken back, not
    // merely left unset.
    dcb.BaudRate = 1200;
    dcb.StopBits = DCB::Stopp::Eins;
    dcb.fOutX = dcb.fInX = false;
    ASSERT_TRUE(schreiben(a.socket.fd(), rfc2217::leitungEinstellen(dcb), 1000).ergebnis.gut());
    // Called for its 200 ms of waiting; the bytes are of no interest.
    server.angekommen(200);
    t = server.leitung();
    EXPECT_EQ(cfgetospeed(&t), B1200);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_TRUE(pruefen(a.socket.fd(), QStringLiteral("s")).gut());
}

TEST_F(NetzSer2net, ASecondClientIsRefusedAsBusy) {
    for (const auto art : {Netzziel::Art::Rfc2217, Netzziel::Art::Tcp}) {
        SCOPED_TRACE(art == Netzziel::Art::Rfc2217 ? "rfc2217" : "tcp");
        // A server for each kind, ended with the pass, so no client of the first kind is left over
        // in the second.
        Ser2net server(art);
        ASSERT_TRUE(server.laeuft());
        Aufbau erster = aufbauen(server.ziel(), Aufbaufrist);
        ASSERT_TRUE(erster.ergebnis.gut()) << erster.ergebnis.text.toStdString();
        // erster is still open here, which is what makes the port busy. The refusal must come back
        // as EBUSY together with the server's own words, on the raw port as well, where there is
        // no negotiation.
        const Aufbau zweiter = aufbauen(server.ziel(), Aufbaufrist);
        EXPECT_EQ(zweiter.ergebnis.fehler, EBUSY) << zweiter.ergebnis.text.toStdString();
        EXPECT_TRUE(zweiter.ergebnis.text.contains(QStringLiteral("„Port already in use“")))
            << zweiter.ergebnis.text.toStdString();
        // The first one holds on.
        EXPECT_TRUE(pruefen(erster.socket.fd(), QStringLiteral("s")).gut());
    }
}

TEST_F(NetzSer2net, ARawTcpPortTakesTheBytesAsTheyAre) {
    Ser2net server(Netzziel::Art::Tcp);
    ASSERT_TRUE(server.laeuft());
    Aufbau a = aufbauen(server.ziel(), Aufbaufrist);
    ASSERT_TRUE(a.ergebnis.gut()) << a.ergebnis.text.toStdString();
    // Sent without maskiert(): on a raw port 0xff has no special meaning, so both must arrive,
    // where a telnet port would fold them into one.
    const QByteArray daten("\x06\xff\xff\r\n", 5);
    ASSERT_EQ(schreiben(a.socket.fd(), daten, 1000).anzahl, 5);
    EXPECT_EQ(server.angekommen(300), daten);
}

} // namespace
} // namespace ostra::netz
