// The link on a port whose connection to a server is made off the event loop: the window
// says so meanwhile, the open runs in one go once the connection stands, a failed one shows
// its reason, a Reset starts the attempt afresh and the exit has nothing to sign off.
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;
using Z = Verbindungszustand;

struct NetzLeitung : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    void SetUp() override {
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.Debug = true;
        // A text in aufbau keeps the simulated connection in the making; the tests clear it to let
        // the attempt end.
        t.seriell.aufbau = QStringLiteral("Verbindung wird aufgebaut: tk-server:2000");
        t.seriell.knoten = QStringLiteral("rfc2217://tk-server:2000");
    }
    // Counts ACK bytes (0x06), of which an open with end character 3 sends one.
    int acks() const { return static_cast<int>(t.seriell.gesendet.count('\x06')); }
};

TEST_F(NetzLeitung, WhileTheConnectionIsMadeThePortIsNotOpenAndItOpensInOneGoOnceItStands) {
    Schnittstelle(m, 1);
    EXPECT_FALSE(m.leitung->PortOffen());
    // A connection in the making shares state and status text with a failed open that waits for
    // its retry; only the reason tells the two apart for the user.
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));
    EXPECT_EQ(t.ansicht.grund, QStringLiteral("Verbindung wird aufgebaut: tk-server:2000"));
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    EXPECT_TRUE(t.journal.zeilen.isEmpty()) << "a connection being made is no fault";
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    ASSERT_TRUE(t.wacht.aktiv) << "the watch hears when the attempt ends";

    // The connection stands: the watch calls, and the open runs its steps at once.
    t.seriell.aufbau.clear();
    t.seriell.bericht = QStringLiteral("RFC 2217 ausgehandelt mit tk-server:2000 (10.0.0.7), 12 Byte der "
                                       "Telefonanlage verworfen");
    // Clearing aufbau alone changes nothing in the link. It is this call from the watch that makes
    // it try the open again.
    t.wacht.melden();
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(t.ansicht.ackFrei);
    EXPECT_EQ(acks(), 1);
    EXPECT_TRUE(t.seriell.dtr);
    // The flow control flags show that the line settings were applied in this second pass too, not
    // just that the port was opened.
    EXPECT_TRUE(t.seriell.zustand.fOutX && t.seriell.zustand.fInX);
    EXPECT_EQ(t.ansicht.logZeilen.filter(QStringLiteral("12 Byte der Telefonanlage verworfen")).size(), 1);
    ASSERT_EQ(t.journal.zeilen.size(), 1);
    EXPECT_EQ(t.journal.zeilen[0], QStringLiteral("COM1 geöffnet: rfc2217://tk-server:2000 (9600,n,8,1)"));
}

TEST_F(NetzLeitung, AFailedConnectionShowsItsReasonAndIsJournalled) {
    Schnittstelle(m, 1);
    t.seriell.aufbau.clear();
    // The error has to be in place before the watch reports, because the link asks for the outcome
    // during that call.
    t.seriell.netzFehler = PortErgebnis::Fehlschlag(
        EBUSY, QStringLiteral(
                   "tk-server:2000: Device or resource busy, der Server nimmt keinen weiteren Client an"));
    t.wacht.melden();
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));
    EXPECT_EQ(t.ansicht.grund, t.seriell.netzFehler.text);
    ASSERT_EQ(t.journal.zeilen.size(), 1);
    EXPECT_EQ(t.journal.zeilen[0], QStringLiteral("COM1 nicht geöffnet: ") + t.seriell.netzFehler.text);
    EXPECT_TRUE(t.wecker.gestellt()) << "tried again as a busy local port is";
    EXPECT_EQ(acks(), 0);
}

TEST_F(NetzLeitung, AResetStartsTheAttemptAfreshAndTheExitHasNothingToSignOff) {
    Schnittstelle(m, 1);
    EXPECT_EQ(t.seriell.abbrueche, 0);
    frm1_cmd4_Click(m);
    // The Reset drops the running attempt before it starts another, so one abort goes with two
    // attempts.
    EXPECT_EQ(t.seriell.abbrueche, 1);
    EXPECT_EQ(t.seriell.versuche.size(), 2) << "the Reset opens anew";
    EXPECT_EQ(t.ansicht.grund, QStringLiteral("Verbindung wird aufgebaut: tk-server:2000"));

    m.leitung->abmelden(QStringLiteral("Programmende"));
    // The second abort belongs to the sign-off, which ends the attempt the Reset had started. As
    // no port was ever open, it is an abort and not a close, and the count of closes stays 0.
    EXPECT_EQ(t.seriell.abbrueche, 2);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty()) << "no SI: nothing was open";
    EXPECT_EQ(t.seriell.schliessungen, 0);
    EXPECT_FALSE(t.wacht.aktiv);
    EXPECT_FALSE(t.wecker.gestellt());
}

TEST_F(NetzLeitung, APlainTcpPortSaysOnTheMessageLineThatItHasNoLineSettings) {
    // With nothing in the making the open completes within the call, without the watch.
    t.seriell.aufbau.clear();
    t.seriell.hinweis =
        QStringLiteral("TCP-Port tk:4001: keine Leitungseinstellung, die Leitung stellt der Server");
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    // The reason field also carries this note while the link is open, so a text there does not by
    // itself mean a fault.
    EXPECT_EQ(t.ansicht.grund, t.seriell.hinweis);
    EXPECT_EQ(t.ansicht.logZeilen.filter(QStringLiteral("keine Leitungseinstellung")).size(), 1);
}

} // namespace
} // namespace ostra
