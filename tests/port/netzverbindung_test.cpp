// The network port's sockets against servers of the test's own on 127.0.0.1: the connect
// with its deadline, the negotiation, a busy server, the writes, the watch and the close.
// (The same against a real ser2net: tests/e2e/netzport_test.py.)
#include "port/netzverbindung_linux.h"

#include "port/netz_gegenstelle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ostra::netz {
namespace {

using test::Gruss;
using test::Lauscher;
using test::lesen;
using Uhr = std::chrono::steady_clock;

// Whole milliseconds, cut off and not rounded: 299.9 ms counts as 299. The steady clock keeps the
// result free of changes to the system time.
int64_t msSeit(Uhr::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Uhr::now() - t).count();
}

// The data must go out in one send. MSG_NOSIGNAL turns a write to a closed connection into an
// error instead of a SIGPIPE that would end the whole test program. A failed ASSERT leaves just
// this helper; the caller runs on.
void senden(int s, QByteArrayView d) {
    ASSERT_EQ(::send(s, d.data(), size_t(d.size()), MSG_NOSIGNAL), d.size());
}

// Counts what waits in the receive queue without taking it. If the ioctl fails, the answer stays
// -1, which no expected count equals.
int unreadBytes(int s) {
    int n = -1;
    ::ioctl(s, FIONREAD, &n);
    return n;
}

TEST(Netzverbindung, ARefusedPortAndASilentServerFailWithTheirReasonsWithinTheDeadline) {
    Netzziel zu;
    {
        // Gone at the end of the block, so its port number has no listener when the connect comes.
        Lauscher weg;
        zu = weg.ziel();
    }
    Aufbau a = aufbauen(zu, 2000);
    EXPECT_EQ(a.ergebnis.fehler, ECONNREFUSED);
    // The reason begins with the target in its display form, so a message shows which server it
    // speaks of.
    EXPECT_TRUE(a.ergebnis.text.startsWith(zu.anzeige() + QStringLiteral(": ")))
        << a.ergebnis.text.toStdString();
    EXPECT_FALSE(a.socket);

    // Accepts, and never says a word of telnet.
    Lauscher stumm;
    const auto t = Uhr::now();
    // Nobody calls annehmen() here. The kernel completes the handshake for a listening socket, so
    // the connect itself succeeds and the 300 ms run out in the wait for the server's first telnet
    // bytes.
    a = aufbauen(stumm.ziel(), 300);
    EXPECT_EQ(a.ergebnis.fehler, ETIMEDOUT);
    EXPECT_GE(msSeit(t), 290);
    EXPECT_LT(msSeit(t), 2000);
    EXPECT_FALSE(a.socket);
}

TEST(Netzverbindung, TheSocketIsSetUpAsASerialLine) {
    Lauscher l;
    // A raw target needs no greeting, so the call can return before the test has accepted the
    // connection.
    Aufbau a = aufbauen(l.ziel(Netzziel::Art::Tcp), 2000);
    ASSERT_TRUE(a.ergebnis.gut()) << a.ergebnis.text.toStdString();
    ASSERT_TRUE(a.socket);
    const int s = a.socket.fd();
    // Starts from -1, so an option that could not be read does not pass for a set one.
    auto wert = [&](int ebene, int name) {
        int w = -1;
        socklen_t n = sizeof w;
        EXPECT_EQ(::getsockopt(s, ebene, name, &w, &n), 0);
        return w;
    };
    // Linux doubles the size asked for and reports the doubled value. It may also cap the request
    // by a system limit, hence an upper bound and not an equality.
    EXPECT_LE(wert(SOL_SOCKET, SO_RCVBUF), 2 * EmpfangsPuffer);
    EXPECT_EQ(wert(IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(wert(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(wert(IPPROTO_TCP, TCP_KEEPIDLE), KeepaliveLeerlauf);
    EXPECT_EQ(wert(IPPROTO_TCP, TCP_KEEPINTVL), KeepaliveAbstand);
    EXPECT_EQ(wert(IPPROTO_TCP, TCP_KEEPCNT), KeepaliveProben);
    // TCP_USER_TIMEOUT is in milliseconds, while the keepalive idle time and interval above are in
    // seconds.
    EXPECT_EQ(wert(IPPROTO_TCP, TCP_USER_TIMEOUT), Benutzerfrist);
    EXPECT_NE(::fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(a.adresse, QStringLiteral("127.0.0.1"));
    // Nothing is read on a raw TCP port: what the server sends stays in the queue.
    Deskriptor server = l.annehmen();
    ASSERT_TRUE(server);
    senden(server.fd(), "record 1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // "record 1" and CR LF make ten bytes. The count is the same after pruefen(), so the check
    // takes nothing from the queue.
    EXPECT_EQ(unreadBytes(s), 10);
    EXPECT_TRUE(pruefen(s, QStringLiteral("x")).gut());
    EXPECT_EQ(unreadBytes(s), 10);
}

TEST(Netzverbindung, TheNegotiationEndsAtComPortAndDropsTheTelephoneSystemsBytes) {
    Lauscher l;
    QByteArray vomKlienten;
    // The server needs its own thread, because aufbauen() blocks this one until the negotiation is
    // over.
    std::thread server([&] {
        Deskriptor c = l.annehmen();
        ASSERT_TRUE(c);
        // Bytes of the telephone system before and among the server's answers.
        senden(c.fd(), QByteArray("rec\xff\xff", 5) + Gruss + "ord\r\n");
        vomKlienten = lesen(c.fd(), 300);
        // After the negotiation, bytes wait unread.
        senden(c.fd(), "more");
        // The connection closes when the lambda returns; the pause keeps it up a while longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    Aufbau a = aufbauen(l.ziel(), 3000);
    ASSERT_TRUE(a.ergebnis.gut()) << a.ergebnis.text.toStdString();
    EXPECT_TRUE(a.binaer);
    // "rec" and the doubled 0xFF, which counts as one byte, make four; "ord" with CR LF makes five
    // more. The "more" sent later is not among the nine.
    EXPECT_EQ(a.verworfen, 9);
    EXPECT_TRUE(a.bericht.contains(QStringLiteral("9 Byte"))) << a.bericht.toStdString();
    // The join must come before vomKlienten is read: the thread writes it without a lock.
    server.join();
    EXPECT_EQ(vomKlienten, test::Antwort);
    // The four bytes of "more" still lie in the queue, so nothing reads on once the negotiation
    // has ended.
    EXPECT_EQ(unreadBytes(a.socket.fd()), 4);
}

TEST(Netzverbindung, AServerThatTakesNoSecondClientIsBusyWithItsWords) {
    // One way to refuse: sagt is sent at once, danach after a pause, then the server closes. With
    // both empty it closes without a word.
    struct Fall {
        Netzziel::Art art;
        QByteArray sagt;
        const char* worte;
        QByteArray danach = {}; // after a pause, as a loaded server writes its refusal
    };
    // Where the server gave words, they are expected between the quotation marks without their
    // line end and control bytes, as the fourth row shows. Where it gave none, a general sentence
    // stands in their place.
    const Fall faelle[] = {
        {Netzziel::Art::Rfc2217, Gruss + "Port already in use\r\n", "„Port already in use“"},
        {Netzziel::Art::Rfc2217, Gruss, "„Port already in use“", "Port already in use\r\n"},
        {Netzziel::Art::Rfc2217, QByteArray(), "nimmt keinen weiteren Client an"},
        {Netzziel::Art::Tcp, "Port already in use\r\n\x01\x7f", "„Port already in use“"},
        {Netzziel::Art::Tcp, QByteArray(), "nimmt keinen weiteren Client an"},
    };
    for (const Fall& f : faelle) {
        Lauscher l;
        std::thread server([&] {
            Deskriptor c = l.annehmen();
            if (!f.sagt.isEmpty())
                senden(c.fd(), f.sagt);
            if (!f.danach.isEmpty()) {
                // The greeting alone must not count as success yet: aufbauen() has to listen a
                // little longer to catch a refusal that comes 20 ms after it.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                senden(c.fd(), f.danach);
            }
        });
        const Aufbau a = aufbauen(l.ziel(f.art), 3000);
        server.join();
        // The error is the same for a close with words and one without, and for both kinds of
        // target, so a caller can treat a busy server by EBUSY alone.
        EXPECT_EQ(a.ergebnis.fehler, EBUSY) << int(f.art) << f.sagt.size() << a.ergebnis.text.toStdString();
        EXPECT_TRUE(a.ergebnis.text.contains(QString::fromUtf8(f.worte))) << a.ergebnis.text.toStdString();
        EXPECT_FALSE(a.socket);
    }
}

TEST(Netzverbindung, AServerThatRefusesComPortIsNoSerialDeviceServer) {
    Lauscher l;
    std::thread server([&] {
        Deskriptor c = l.annehmen();
        // Telnet IAC DONT 44, where 44 is the COM-PORT option of RFC 2217.
        senden(c.fd(), QByteArray("\xff\xfe\x2c", 3));
        // The connection stays open meanwhile, so EPROTO comes from the refusal and not from a
        // close, which would read as a busy server.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    const Aufbau a = aufbauen(l.ziel(), 3000);
    server.join();
    EXPECT_EQ(a.ergebnis.fehler, EPROTO);
    EXPECT_TRUE(a.ergebnis.text.contains(QStringLiteral("kein RFC-2217-Server")))
        << a.ergebnis.text.toStdString();
}

TEST(Netzverbindung, AnAttemptOnItsThreadTellsWhenItIsDoneAndOneLetGoStops) {
    // The eventfd is shared by the test and the attempt, so it stays open for whichever of them
    // lasts longer.
    auto melder = std::make_shared<Deskriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    Lauscher l;
    {
        Verbindungsversuch v(l.ziel(Netzziel::Art::Tcp), 2000, melder);
        pollfd p{melder->fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 3000), 1);
        EXPECT_TRUE(v.fertig());
        Aufbau a = v.abholen();
        EXPECT_TRUE(a.ergebnis.gut()) << a.ergebnis.text.toStdString();
        EXPECT_TRUE(a.socket);
        // abholen() gives the socket away once; a second call has none to give.
        EXPECT_FALSE(v.abholen().socket);
    }
    // Fetching the result did not take the message. The read does, and sets the counter of the
    // eventfd back to zero.
    uint64_t zahl = 0;
    ASSERT_EQ(::read(melder->fd(), &zahl, sizeof zahl), ssize_t(sizeof zahl));
    l.annehmen(); // the first client

    // A silent server and an attempt let go: the connection is closed at once, not after
    // the deadline.
    Lauscher stumm;
    auto v = std::make_unique<Verbindungsversuch>(stumm.ziel(), 10000, melder);
    Deskriptor c = stumm.annehmen();
    ASSERT_TRUE(c);
    // The clock starts before the attempt is destroyed, so any wait in its destructor counts too.
    // The limit of 1 s lies far below the attempt's own deadline of 10 s.
    const auto t = Uhr::now();
    v.reset();
    pollfd p{c.fd(), POLLRDHUP, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    EXPECT_LT(msSeit(t), 1000);
}

TEST(Netzverbindung, AWriteHoldsItsDeadlineAndAGoneServerFailsIt) {
    Lauscher l;
    Aufbau a = aufbauen(l.ziel(Netzziel::Art::Tcp), 2000);
    ASSERT_TRUE(a.socket);
    Deskriptor server = l.annehmen();
    // A server that reads nothing: the buffers fill, and the write ends at its deadline.
    const QByteArray viel(16 * 1024 * 1024, 'x');
    const auto t = Uhr::now();
    // 16 MiB are more than the buffers on both sides take, so the write cannot finish. Reaching
    // the deadline is no error: the result is good and anzahl tells how far it came, so a caller
    // must compare the count and not just the result.
    const Geschrieben g = schreiben(a.socket.fd(), viel, 200);
    EXPECT_TRUE(g.ergebnis.gut()) << g.ergebnis.text.toStdString();
    EXPECT_GT(g.anzahl, 0);
    EXPECT_LT(g.anzahl, viel.size());
    EXPECT_GE(msSeit(t), 190);
    EXPECT_LT(msSeit(t), 1500);

    // The server goes with bytes unread: the next writes fail.
    linger hart{1, 0};
    ::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &hart, sizeof hart);
    // With linger on and its time at zero, this close sends a reset instead of an orderly end.
    server.schliessen();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Geschrieben danach = schreiben(a.socket.fd(), "x", 100);
    EXPECT_FALSE(danach.ergebnis.gut());
}

TEST(Netzverbindung, TheWatchSeesACloseAndAResetWithoutReading) {
    // One round with an orderly close, one with a reset. The watch must tell them apart, ENOTCONN
    // for the first and ECONNRESET for the second.
    for (const bool hart : {false, true}) {
        Lauscher l;
        Aufbau a = aufbauen(l.ziel(Netzziel::Art::Tcp), 2000);
        ASSERT_TRUE(a.socket);
        Deskriptor server = l.annehmen();
        senden(server.fd(), "unread");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(pruefen(a.socket.fd(), QStringLiteral("srv:1")).gut());
        if (hart) {
            linger l0{1, 0};
            ::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &l0, sizeof l0);
        }
        server.schliessen();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const PortErgebnis e = pruefen(a.socket.fd(), QStringLiteral("srv:1"));
        EXPECT_EQ(e.fehler, hart ? ECONNRESET : ENOTCONN) << e.text.toStdString();
        EXPECT_TRUE(e.text.startsWith(QStringLiteral("srv:1: "))) << e.text.toStdString();
        if (!hart) {
            // The six bytes of "unread" are still there, so the end was seen past waiting data
            // without a read.
            EXPECT_EQ(unreadBytes(a.socket.fd()), 6);
        }
    }
}

TEST(Netzverbindung, TheLastBytesReachTheServerAlthoughItsBytesWaitUnread) {
    Lauscher l;
    Aufbau a = aufbauen(l.ziel(Netzziel::Art::Tcp), 2000);
    ASSERT_TRUE(a.socket);
    Deskriptor server = l.annehmen();
    ::fcntl(server.fd(), F_SETFL, O_NONBLOCK);
    // A server busy with the telephone system's bytes: it looks at its connection every
    // 20 ms, and one that was reset it drops without reading what is left, as ser2net does.
    QByteArray angekommen;
    // Set after each round of the thread, so the test can tell that the traffic has really begun.
    std::atomic<bool> los{false};
    std::thread verkehr([&] {
        const QByteArray satz(4096, 'r');
        // An end after 3 s, so the join below returns even if the client's close never arrives.
        const auto ende = Uhr::now() + std::chrono::seconds(3);
        while (Uhr::now() < ende) {
            pollfd p{server.fd(), POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) {
                if ((p.revents & POLLERR) != 0)
                    return;
                // Input goes before output, so the client's last byte is not kept waiting behind
                // more records.
                if ((p.revents & POLLIN) != 0) {
                    char puffer[256];
                    const ssize_t n = ::recv(server.fd(), puffer, sizeof puffer, 0);
                    // 0 is the client's orderly close, the end this test hopes for.
                    if (n <= 0)
                        return;
                    angekommen.append(puffer, n);
                } else if ((p.revents & POLLOUT) != 0) {
                    ::send(server.fd(), satz.constData(), size_t(satz.size()), MSG_NOSIGNAL);
                }
            }
            los = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Time for about ten rounds of up to 4096 bytes each, which pile up unread on our side.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(los);
    // The test depends on this. Closing a socket with unread bytes makes Linux send a reset, and
    // this server would then drop the SI unread. abmelden() has to end the connection without
    // that.
    ASSERT_GT(unreadBytes(a.socket.fd()), 0);
    ASSERT_EQ(schreiben(a.socket.fd(), "\x0f", 100).anzahl, 1);
    const auto t = Uhr::now();
    abmelden(std::move(a.socket));
    // The farewell may wait for the server, but no longer than AbmeldeFrist; 200 ms are allowed
    // for a slow machine.
    EXPECT_LT(msSeit(t), AbmeldeFrist + 200);
    // angekommen belongs to the thread until the join and may be compared after it.
    verkehr.join();
    EXPECT_EQ(angekommen, QByteArray("\x0f"));
}

} // namespace
} // namespace ostra::netz
