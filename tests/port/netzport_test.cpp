// The network port as the link sees it, against servers of the test's own on 127.0.0.1:
// the open that never waits, what each call sends, the hold, a dead server behind a shut
// window.
#include "port/netzport_linux.h"

#include "port/netz_aushandlung.h"
#include "port/netz_gegenstelle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace ostra {
namespace {

using test::Antwort;
using test::Gruss;
using test::Lauscher;
using test::lesen;
using Uhr = std::chrono::steady_clock;

// Looks at the port's message descriptor without taking the message. It stays readable until
// quittieren(), so a test acknowledges one message before it waits for the next. With ms 0 it
// tells the state of the moment.
bool gemeldet(const NetzPort& port, int ms) {
    pollfd p{port.meldeDeskriptor(), POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// The port with an open connection to a server that greets as ser2net does; the server's
// end for the test.
struct Offen {
    // Members go in reverse order: the server's end closes first, then the port, and the listener
    // last.
    Lauscher l;
    NetzPort port;
    int handle = -1;
    Deskriptor server;
    // Walks the open through its steps: the first verbinden() starts the attempt, the server
    // greets, the descriptor reports the end, and a second verbinden() with the same target
    // fetches the handle. gtest's ASSERT macros cannot be used in a constructor, so a failed step
    // is reported but the construction goes on and handle may stay -1.
    explicit Offen(Netzziel::Art art) {
        EXPECT_EQ(port.verbinden(l.ziel(art), handle).fehler, EINPROGRESS);
        server = l.annehmen();
        if (art == Netzziel::Art::Rfc2217) {
            ::send(server.fd(), Gruss.constData(), size_t(Gruss.size()), MSG_NOSIGNAL);
            // This read also empties the server's queue. A later lesen() in a test then returns
            // just what that test's own calls sent.
            EXPECT_EQ(lesen(server.fd(), 200), Antwort);
        }
        EXPECT_TRUE(gemeldet(port, 3000));
        port.quittieren();
        const PortErgebnis e = port.verbinden(l.ziel(art), handle);
        EXPECT_TRUE(e.gut()) << e.text.toStdString();
    }
};

TEST(NetzPort, TheOpenNeverWaitsAndTellsItsEndThroughTheDescriptor) {
    Lauscher l;
    NetzPort port;
    // A start value other than -1, so that the check below proves the port itself wrote -1 for an
    // attempt still running.
    int handle = 7;
    const auto t = Uhr::now();
    const PortErgebnis e = port.verbinden(l.ziel(Netzziel::Art::Tcp), handle);
    // The limit covers the call alone; the connecting goes on after it has returned.
    EXPECT_LT(Uhr::now() - t, std::chrono::milliseconds(50));
    EXPECT_EQ(e.fehler, EINPROGRESS);
    EXPECT_EQ(e.text, QStringLiteral("Verbindung wird aufgebaut: 127.0.0.1:%1").arg(l.port));
    EXPECT_EQ(handle, -1);
    ASSERT_TRUE(gemeldet(port, 3000));
    port.quittieren();
    EXPECT_FALSE(gemeldet(port, 0));
    ASSERT_TRUE(port.verbinden(l.ziel(Netzziel::Art::Tcp), handle).gut());
    EXPECT_GE(handle, 0);
    EXPECT_TRUE(port.bericht(handle).contains(QStringLiteral("TCP verbunden")))
        << port.bericht(handle).toStdString();

    // A failed attempt is told once; the call after starts anew.
    Netzziel zu;
    {
        // The listener lives in this block alone. After it nothing listens on that port number,
        // and a connect to it is refused.
        Lauscher weg;
        zu = weg.ziel(Netzziel::Art::Rfc2217);
    }
    int h2 = -1;
    EXPECT_EQ(port.verbinden(zu, h2).fehler, EINPROGRESS);
    ASSERT_TRUE(gemeldet(port, 3000));
    port.quittieren();
    EXPECT_EQ(port.verbinden(zu, h2).fehler, ECONNREFUSED);
    EXPECT_EQ(port.verbinden(zu, h2).fehler, EINPROGRESS);
}

TEST(NetzPort, AnotherTargetOrAnAbortDropsTheAttemptThatRuns) {
    Lauscher stumm;
    NetzPort port(10000);
    int handle = -1;
    EXPECT_EQ(port.verbinden(stumm.ziel(Netzziel::Art::Rfc2217), handle).fehler, EINPROGRESS);
    Deskriptor erster = stumm.annehmen();
    ASSERT_TRUE(erster);
    Lauscher anderer;
    EXPECT_EQ(port.verbinden(anderer.ziel(Netzziel::Art::Tcp), handle).fehler, EINPROGRESS);
    // The silent server's connection is let go at once.
    pollfd p{erster.fd(), POLLRDHUP, 0};
    // POLLRDHUP reports that the other side has closed, without a read. The wait is for the old
    // connection to end, not for the new one to succeed.
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
    ASSERT_TRUE(gemeldet(port, 3000));
    port.quittieren();
    // The message belonged to the second target, so this call gets its handle.
    EXPECT_TRUE(port.verbinden(anderer.ziel(Netzziel::Art::Tcp), handle).gut());

    // A new attempt can begin although the call before has just delivered an open handle.
    EXPECT_EQ(port.verbinden(stumm.ziel(Netzziel::Art::Rfc2217), handle).fehler, EINPROGRESS);
    Deskriptor zweiter = stumm.annehmen();
    // Here no new target pushes the attempt out: abbrechen() alone has to close the connection.
    port.abbrechen();
    pollfd q{zweiter.fd(), POLLRDHUP, 0};
    EXPECT_EQ(::poll(&q, 1, 2000), 1);
}

TEST(NetzPort, EachCallSendsWhatItMeansOverRfc2217) {
    Offen o(Netzziel::Art::Rfc2217);
    NetzPort& port = o.port;
    DCB dcb;
    dcb.BaudRate = 9600;
    dcb.fOutX = dcb.fInX = true;
    // Without settings the call succeeds and sends nothing. The read further down compares all
    // bytes since the open, and they begin with those of the second einstellen().
    ASSERT_TRUE(port.einstellen(o.handle, std::nullopt).gut());
    ASSERT_TRUE(port.einstellen(o.handle, dcb).gut());
    ASSERT_TRUE(port.dtr(o.handle, true).gut());
    // The literal is split because A is a hex digit and would be drawn into the escape before it.
    // The count returned is in the caller's bytes: three are reported although four go over the
    // wire, as telnet doubles 0xFF.
    const Geschrieben g = port.schreiben(o.handle,
                                         QByteArray("\x06"
                                                    "A\xff",
                                                    3),
                                         100);
    EXPECT_EQ(g.anzahl, 3);
    EXPECT_TRUE(g.ergebnis.gut());
    EXPECT_EQ(lesen(o.server.fd(), 200), rfc2217::leitungEinstellen(dcb) + rfc2217::dtr(true) +
                                             QByteArray("\x06"
                                                        "A\xff\xff",
                                                        4));

    // Held: the Reset's wait sends nothing at all, and DTR low still goes.
    ASSERT_TRUE(port.dtr(o.handle, false).gut());
    ASSERT_TRUE(port.anhalten(o.handle, true).gut());
    // A held port takes nothing and says so with a count of 0. The read after it finds just the
    // DTR command given before the hold, so neither the hold nor this write put a byte on the
    // wire.
    EXPECT_EQ(port.schreiben(o.handle, "x", 100).anzahl, 0);
    EXPECT_EQ(lesen(o.server.fd(), 200), rfc2217::dtr(false));
    ASSERT_TRUE(port.anhalten(o.handle, false).gut());
    // The refused "x" was not kept for later: after the release the server receives "y" alone.
    EXPECT_EQ(port.schreiben(o.handle, "y", 100).anzahl, 1);
    EXPECT_EQ(lesen(o.server.fd(), 200), QByteArray("y"));
    EXPECT_TRUE(port.hinweis(o.handle).isEmpty());

    // The close lets SI through and ends the connection.
    EXPECT_EQ(port.schreiben(o.handle, "\x0f", 100).anzahl, 1);
    ASSERT_TRUE(port.schliessen(o.handle).gut());
    EXPECT_EQ(lesen(o.server.fd(), 500), QByteArray("\x0f"));
    // The handle is dead after the first close. A second close fails, and a write reports EBADF.
    EXPECT_FALSE(port.schliessen(o.handle).gut());
    EXPECT_EQ(port.schreiben(o.handle, "x", 100).ergebnis.fehler, EBADF);
}

TEST(NetzPort, APlainTcpPortGetsTheBytesAsTheyAreAndNoLineSettings) {
    Offen o(Netzziel::Art::Tcp);
    DCB dcb;
    dcb.BaudRate = 9600;
    EXPECT_TRUE(o.port.hinweis(o.handle).isEmpty());
    // Settings and DTR succeed here so that the caller need not tell the kinds of port apart, but
    // they send nothing: the server reads the three data bytes alone, 0xFF not doubled and CR
    // without a NUL after it. That the settings had no effect is told by hinweis(), which is empty
    // before this call.
    ASSERT_TRUE(o.port.einstellen(o.handle, dcb).gut());
    ASSERT_TRUE(o.port.dtr(o.handle, true).gut());
    EXPECT_EQ(o.port.schreiben(o.handle, QByteArray("\x06\xff\r", 3), 100).anzahl, 3);
    EXPECT_EQ(lesen(o.server.fd(), 200), QByteArray("\x06\xff\r", 3));
    EXPECT_TRUE(o.port.hinweis(o.handle).contains(QStringLiteral("keine Leitungseinstellung")))
        << o.port.hinweis(o.handle).toStdString();
}

TEST(NetzPort, AByteWhoseFormWentOutInPartIsFinishedFirst) {
    // Four bytes become six: 0xFF is doubled and a CR gets a NUL behind it. In the form, a stands
    // at 0, the pair at 1 and 2, b at 3, CR at 4 and NUL at 5.
    const netz::Datenform f = netz::datenForm(QByteArray("a\xff"
                                                         "b\r",
                                                         4),
                                              true, false);
    EXPECT_EQ(f.bytes, QByteArray("a\xff\xff"
                                  "b\r\0",
                                  6));
    // gesendet counts bytes of the form that went out, anzahl the caller's bytes that count as
    // written, and rest is what must still go before any new data.
    struct Fall {
        qsizetype gesendet;
        int anzahl;
        QByteArray rest;
    };
    // A byte counts as soon as the first part of its form is out. With 5 sent, all four bytes
    // count and the NUL after the CR is still owed; with 3 sent, the cut falls between two bytes
    // and nothing is owed.
    const Fall faelle[] = {
        {0, 0, {}},
        {1, 1, {}},
        {2, 2, QByteArray("\xff")}, // one half of the doubled byte went: the other
                                    // must follow
        {3, 2, {}},
        {4, 3, {}},
        {5, 4, QByteArray("\0", 1)},
        {6, 4, {}},
    };
    for (const Fall& fall : faelle) {
        const netz::Aufteilung a = netz::aufteilen(f, fall.gesendet);
        EXPECT_EQ(a.anzahl, fall.anzahl) << fall.gesendet;
        EXPECT_EQ(a.rest, fall.rest) << fall.gesendet;
    }
    EXPECT_EQ(netz::datenForm(QByteArray("\xff\r", 2), false, false).bytes, QByteArray("\xff\r", 2));
}

TEST(NetzPort, AServerThatDiedBehindAShutWindowIsSeenThroughTheNop) {
    Offen o(Netzziel::Art::Rfc2217);
    // The telephone system talks until our window is shut and the server's buffer full,
    // then the server dies: its close cannot reach us behind its own bytes.
    ::fcntl(o.server.fd(), F_SETFL, O_NONBLOCK);
    const QByteArray satz(4096, 'r');
    // Nobody reads on our side, so both buffers fill and the nonblocking send fails at last, which
    // ends the loop.
    while (::send(o.server.fd(), satz.constData(), size_t(satz.size()), MSG_NOSIGNAL) > 0) {
    }
    o.server.schliessen();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first check still finds the connection good, since no sign of the close has arrived.
    // What it sends reaches a socket that is gone and draws a reset.
    EXPECT_TRUE(o.port.pruefen(o.handle, Pfad()).gut());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The reset has had 50 ms to come back, so the second check sees it. One check alone would not
    // be enough to notice this death.
    const PortErgebnis e = o.port.pruefen(o.handle, Pfad());
    EXPECT_EQ(e.fehler, ECONNRESET) << e.text.toStdString();
    EXPECT_TRUE(e.text.contains(QStringLiteral("Verbindung verloren"))) << e.text.toStdString();
}

} // namespace
} // namespace ostra
