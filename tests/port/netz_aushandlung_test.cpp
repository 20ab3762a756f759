/*
 * Plays the server's side of an RFC 2217 negotiation with plain byte strings, without a socket. A
 * test that reads calls anfang() first and then hands the server's bytes to lesen(), which returns
 * the answer to send and the data left over, while the state, the binary flags and the
 * subnegotiations stay in the Aushandlung object. The last two tests look at the other direction:
 * the command bytes for the line settings and the escaping of outgoing data.
 */
#include "port/netz_aushandlung.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ostra::rfc2217 {
namespace {

// Takes ints because 0xff in a braced list of signed char would be a narrowing error; the cast
// turns 255 into the single byte 0xff.
QByteArray b(std::initializer_list<int> werte) {
    QByteArray aus;
    for (const int w : werte)
        aus.append(static_cast<char>(w));
    return aus;
}

// What ser2net 4.3 sends a new client before the client has said anything.
const QByteArray Ser2netGruss =
    b({IAC, WILL, SGA,    IAC, DO,   SGA,    IAC, WILL, ECHO,           IAC, DONT, ECHO,
       IAC, DO,   BINARY, IAC, WILL, BINARY, IAC, DO,   COM_PORT_OPTION});

TEST(Rfc2217Aushandlung, TheClientOffersComPortAndBinaryBothWays) {
    Aushandlung a;
    // BINARY is agreed for each direction separately, hence WILL for what we send and DO for what
    // we receive. The com port option is offered once, with WILL.
    EXPECT_EQ(a.anfang(), b({IAC, WILL, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY}));
    EXPECT_EQ(a.stand(), Aushandlung::Stand::Laeuft);
}

TEST(Rfc2217Aushandlung, Ser2netsGreetingEndsItAndEveryOtherOptionIsRefused) {
    Aushandlung a;
    // The returned bytes are not needed here, but the call is: it makes the server's DO BINARY,
    // WILL BINARY and DO COM_PORT_OPTION replies to our own requests. Without it they would be new
    // requests that need an answer.
    a.anfang();
    const auto g = a.lesen(Ser2netGruss + b({IAC, SB, COM_PORT_OPTION, 107, 0, IAC, SE}));
    EXPECT_EQ(a.stand(), Aushandlung::Stand::Fertig);
    // SGA agreed on both sides; ECHO refused (it would send our bytes back); the options we
    // asked for are not answered a second time.
    EXPECT_EQ(g.antwort, b({IAC, DO, SGA, IAC, WILL, SGA, IAC, DONT, ECHO}));
    EXPECT_TRUE(g.daten.isEmpty());
    EXPECT_TRUE(a.binaerSenden());
    EXPECT_TRUE(a.binaerEmpfangen());
    ASSERT_EQ(a.unterverhandlungen().size(), 1u);
    EXPECT_EQ(a.unterverhandlungen()[0].option, COM_PORT_OPTION);
    EXPECT_EQ(a.unterverhandlungen()[0].inhalt, b({107, 0}));
}

TEST(Rfc2217Aushandlung, IsDoneOnlyWhenComPortIsAcceptedAndEveryRequestAnswered) {
    struct Fall {
        const char* was;
        QByteArray server;
        Aushandlung::Stand stand;
        // Follows the server's answer to our WILL BINARY alone, whatever becomes of the com port:
        // it is true in the row where the com port is refused but DO BINARY arrives.
        bool binaerSenden;
    };
    const Fall faelle[] = {
        {"com port alone, binary unanswered", b({IAC, DO, COM_PORT_OPTION}), Aushandlung::Stand::Laeuft,
         false},
        {"our binary answered, theirs not", b({IAC, DO, COM_PORT_OPTION, IAC, DO, BINARY}),
         Aushandlung::Stand::Laeuft, true},
        {"their binary answered, ours not", b({IAC, DO, COM_PORT_OPTION, IAC, WILL, BINARY}),
         Aushandlung::Stand::Laeuft, false},
        {"binary refused both ways is an answer",
         b({IAC, DO, COM_PORT_OPTION, IAC, DONT, BINARY, IAC, WONT, BINARY}), Aushandlung::Stand::Fertig,
         false},
        {"com port refused", b({IAC, DONT, COM_PORT_OPTION, IAC, DO, BINARY, IAC, WILL, BINARY}),
         Aushandlung::Stand::Abgelehnt, true},
        {"com port refused after it was on", b({IAC, DO, COM_PORT_OPTION, IAC, DONT, COM_PORT_OPTION}),
         Aushandlung::Stand::Abgelehnt, false},
        {"nothing but data", QByteArray("Port already in use\r\n"), Aushandlung::Stand::Laeuft, false},
    };
    for (const Fall& f : faelle) {
        Aushandlung a;
        a.anfang();
        a.lesen(f.server);
        EXPECT_EQ(a.stand(), f.stand) << f.was;
        EXPECT_EQ(a.binaerSenden(), f.binaerSenden) << f.was;
        // An error text belongs to a refusal only; a negotiation that is still waiting has none.
        EXPECT_EQ(a.fehler().isEmpty(), f.stand != Aushandlung::Stand::Abgelehnt) << f.was;
    }
}

TEST(Rfc2217Aushandlung, AnswersOnlyAChangeSoTwoWillingSidesStopAnswering) {
    Aushandlung a;
    a.anfang();
    // A server that repeats every request, and one that turns an option off and on again.
    const auto g = a.lesen(b({IAC, DO,   BINARY, IAC, DO,   BINARY, IAC, WILL, SGA,  IAC, WILL, SGA,
                              IAC, WONT, SGA,    IAC, WILL, SGA,    IAC, DO,   ECHO, IAC, DO,   ECHO}));
    // Eight commands, five answers. Both DO BINARY fall silent, as we had offered it ourselves,
    // and the second WILL SGA changes nothing. WONT and the WILL after it are real changes, so
    // each is confirmed. ECHO never gets switched on, so each request for it is refused anew.
    EXPECT_EQ(g.antwort, b({IAC, DO, SGA, IAC, DONT, SGA, IAC, DO, SGA, IAC, WONT, ECHO, IAC, WONT, ECHO}));
}

TEST(Rfc2217Aushandlung, TheTelephoneSystemsBytesAreHandedBackAndCounted) {
    Aushandlung a;
    a.anfang();
    const auto g = a.lesen(QByteArray("ab") + b({IAC, IAC, IAC, NOP, IAC, DO, COM_PORT_OPTION}) +
                           QByteArray("c\r\n") + b({IAC, SE, 'd'}));
    // Doubled IAC becomes one 0xff; NOP, DO and the stray SE leave nothing behind. That makes a,
    // b, 0xff, c, CR, LF and d, seven bytes. The literal is split because \xff would otherwise
    // take the c as a further hex digit.
    EXPECT_EQ(g.daten, QByteArray("ab\xff"
                                  "c\r\nd"));
    EXPECT_EQ(a.datenBytes(), 7);
}

TEST(Rfc2217Aushandlung, SubnegotiationsAreUndoubledKeptAFewAndBounded) {
    Aushandlung a;
    a.anfang();
    // SET-BAUDRATE answered with 0x00ff00ff: every 0xFF of the value doubled.
    a.lesen(b({IAC, SB, COM_PORT_OPTION, 101, 0, IAC, IAC, 0, IAC, IAC, IAC, SE}));
    ASSERT_EQ(a.unterverhandlungen().size(), 1u);
    EXPECT_EQ(a.unterverhandlungen()[0].inhalt, b({101, 0, 0xff, 0, 0xff}));

    // A command inside a subnegotiation ends it.
    a.lesen(b({IAC, SB, COM_PORT_OPTION, 100, 's', IAC, DO, COM_PORT_OPTION}));
    ASSERT_EQ(a.unterverhandlungen().size(), 2u);
    // What had arrived before the interrupting DO is kept as a subnegotiation of its own, without
    // the command that ended it.
    EXPECT_EQ(a.unterverhandlungen()[1].inhalt, QByteArray("\x64s"));

    // Together with the two above, 22 subnegotiations have been sent, but the list must not grow
    // past its fixed size.
    for (int i = 0; i < 20; ++i)
        a.lesen(b({IAC, SB, COM_PORT_OPTION, 107, i, IAC, SE}));
    EXPECT_EQ(a.unterverhandlungen().size(), size_t(Aushandlung::BehalteneUnterverhandlungen));

    Aushandlung lang;
    lang.anfang();
    // The content is the command byte 100 plus UnterGrenze filler bytes, one more than the bound.
    lang.lesen(b({IAC, SB, COM_PORT_OPTION, 100}) + QByteArray(Aushandlung::UnterGrenze, 'x') + b({IAC, SE}));
    EXPECT_EQ(lang.stand(), Aushandlung::Stand::Fehler);
    EXPECT_FALSE(lang.fehler().isEmpty());
    // After a fault nothing more is taken.
    EXPECT_TRUE(lang.lesen(b({IAC, WILL, SGA})).antwort.isEmpty());
}

TEST(Rfc2217Aushandlung, TakesAtMostItsBoundOfBytes) {
    Aushandlung a;
    a.anfang();
    // The acceptance sits behind the bound, so it must not rescue the negotiation: reading stops
    // at exactly LesenGrenze bytes, and the ten surplus ones are not handed back as data either.
    const auto g = a.lesen(QByteArray(Aushandlung::LesenGrenze + 10, 'x') + b({IAC, DO, COM_PORT_OPTION}));
    EXPECT_EQ(a.stand(), Aushandlung::Stand::Fehler);
    EXPECT_EQ(a.gelesen(), Aushandlung::LesenGrenze);
    EXPECT_EQ(g.daten.size(), Aushandlung::LesenGrenze);
}

TEST(Rfc2217Aushandlung, ReadsTheSameInAnyPieces) {
    // Holds the sequences a cut can split: option commands, a doubled 0xff inside a subnegotiation
    // and another in the data.
    const QByteArray server = Ser2netGruss +
                              b({IAC, SB, COM_PORT_OPTION, 101, 0, IAC, IAC, 0, 0x4b, IAC, SE}) +
                              QByteArray("xy") + b({IAC, IAC, IAC, WILL, ECHO});
    Aushandlung ganz;
    ganz.anfang();
    const auto g = ganz.lesen(server);
    Aushandlung stueck;
    stueck.anfang();
    QByteArray antwort, daten;
    // One byte per call puts a cut at every possible place, such as between the two IAC of a
    // doubled 0xff. The parser has to carry its position from one call to the next, and the joined
    // answers and data must equal those of the single read.
    for (const char c : server) {
        const auto s = stueck.lesen(QByteArrayView(&c, 1));
        antwort += s.antwort;
        daten += s.daten;
    }
    EXPECT_EQ(antwort, g.antwort);
    EXPECT_EQ(daten, g.daten);
    EXPECT_EQ(stueck.stand(), ganz.stand());
    ASSERT_EQ(stueck.unterverhandlungen().size(), ganz.unterverhandlungen().size());
    EXPECT_EQ(stueck.unterverhandlungen()[0].inhalt, ganz.unterverhandlungen()[0].inhalt);
}

TEST(Rfc2217Befehle, LineSettingsAsTheServerExpectsThem) {
    DCB dcb;
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = DCB::Paritaet::Gerade;
    dcb.StopBits = DCB::Stopp::Zwei;
    dcb.fOutX = dcb.fInX = true;
    // Frames a command without doubling anything, so an expected value containing 0xff has to be
    // written out doubled by the test.
    const auto sb = [](int befehl, std::initializer_list<int> wert) {
        return b({IAC, SB, COM_PORT_OPTION, befehl}) + b(wert) + b({IAC, SE});
    };
    // The rate goes out as four bytes, highest first: 19200 is 0x4b00, hence 0, 0, 0x4b, 0.
    // Command 5 appears twice, because outgoing and incoming flow control are set separately, here
    // with 2 and 15.
    EXPECT_EQ(leitungEinstellen(dcb),
              sb(1, {0, 0, 0x4b, 0}) + sb(2, {7}) + sb(3, {3}) + sb(4, {2}) + sb(5, {2}) + sb(5, {15}));

    // Every parity and stop-bit value, and a rate whose bytes need doubling.
    const std::pair<DCB::Paritaet, int> paritaeten[] = {{DCB::Paritaet::Keine, 1},
                                                        {DCB::Paritaet::Ungerade, 2},
                                                        {DCB::Paritaet::Gerade, 3},
                                                        {DCB::Paritaet::Mark, 4},
                                                        {DCB::Paritaet::Space, 5}};
    for (const auto& [p, wert] : paritaeten) {
        DCB d = dcb;
        d.Parity = p;
        EXPECT_TRUE(leitungEinstellen(d).contains(sb(3, {wert}))) << wert;
    }
    // The values do not follow the length of the stop bits: two stop bits are 2, one and a half
    // are 3.
    const std::pair<DCB::Stopp, int> stopps[] = {
        {DCB::Stopp::Eins, 1}, {DCB::Stopp::Zwei, 2}, {DCB::Stopp::EinsHalb, 3}};
    for (const auto& [s, wert] : stopps) {
        DCB d = dcb;
        d.StopBits = s;
        EXPECT_TRUE(leitungEinstellen(d).contains(sb(4, {wert}))) << wert;
    }
    DCB ff = dcb;
    // The four bytes 00 ff 00 ff grow to six on the wire, since an undoubled 0xff would be read as
    // the start of a command.
    ff.BaudRate = 0x00ff00ffu;
    EXPECT_TRUE(leitungEinstellen(ff).startsWith(sb(1, {0, 0xff, 0xff, 0, 0xff, 0xff})));

    // A rejected definition (no rate) keeps the line's settings: only the flow control goes.
    DCB ohne;
    // fInX stays off, so the second command carries 14 instead of the 15 seen above. Commands 1 to
    // 4 must be absent altogether.
    ohne.fOutX = true;
    EXPECT_EQ(leitungEinstellen(ohne), sb(5, {2}) + sb(5, {14}));

    EXPECT_EQ(dtr(true), sb(5, {8}));
    EXPECT_EQ(dtr(false), sb(5, {9}));
}

TEST(Rfc2217Befehle, DataBytesFFAreDoubledAndALoneCrGetsNulWithoutBinary) {
    const QByteArray daten = b({'a', 0xff, 'b', '\r', '\n', '\r', 'c', 0xff, 0xff, '\r'});
    EXPECT_EQ(maskiert(daten),
              b({'a', 0xff, 0xff, 'b', '\r', '\n', '\r', 'c', 0xff, 0xff, 0xff, 0xff, '\r'}));
    // Without binary a CR not followed by LF gets a NUL: the one before c and also the last byte,
    // where no successor is known. A text cut between CR and LF would therefore gain a NUL at the
    // cut, so both belong in one call.
    EXPECT_EQ(maskiert(daten, false),
              b({'a', 0xff, 0xff, 'b', '\r', '\n', '\r', 0, 'c', 0xff, 0xff, 0xff, 0xff, '\r', 0}));
    EXPECT_EQ(maskiert(QByteArray()), QByteArray());
}

} // namespace
} // namespace ostra::rfc2217
