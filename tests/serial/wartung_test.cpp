/*
 * Checks Reset, the ACK button, exit, the daily timer and the receive poll by calling their
 * handlers directly on a module with test doubles. The doubles log port calls, waits and beeps
 * into one shared list, so the order of steps can be compared as well as the bytes sent. The
 * beiEreignissen hook runs while a Reset handles its pending events, which lets a test look at the
 * state halfway or start a second handler inside the first.
 */
#include "foundation/druck.h"
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

struct Wartung : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    void SetUp() override {
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
    }
    void oeffnen() {
        Schnittstelle(m, 1);
        ASSERT_TRUE(m.leitung->PortOffen());
        t.protokoll.clear();
        t.seriell.gesendet.clear();
    }
};

TEST_F(Wartung, ResetDropsDtrHoldsWaitsClosesBeepsAndReopensWithoutSi) {
    oeffnen();
    QString waehrendReset;
    t.oberflaeche.beiEreignissen = [&] { waehrendReset = t.ansicht.status; };
    frm1_cmd4_Click(m);
    // DTR off and XOFF stand for 275 ms before the close, and another 275 ms pass after it. On the
    // reopen the line settings come before DTR goes on, and the ACK goes last, once the port is
    // set up.
    EXPECT_EQ(t.protokoll, (QStringList{"DTR aus", "XOFF", "warten 275", "schliessen", "warten 275",
                                        "ereignisse", "piep", "warten 824", "oeffnen com1", "zeiten",
                                        "zustand", "puffer 1024 256", "DTR an", "lwrite 06"}));
    EXPECT_EQ(waehrendReset, QStringLiteral("COM1 Reset..."));
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06", 1)) << "no SI on a Reset";
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
}

TEST_F(Wartung, ResetWithThePortClosedOnlyBeepsWaitsAndOpens) {
    frm1_cmd4_Click(m);
    // With no port to release, the DTR, XOFF, close and event steps fall away; mid(0, 3) leaves
    // the rest of the open unchecked.
    EXPECT_EQ(t.protokoll.mid(0, 3), (QStringList{"piep", "warten 824", "oeffnen com1"}));
    EXPECT_EQ(t.seriell.schliessungen, 0);
    EXPECT_TRUE(m.leitung->PortOffen());
}

// Two clicks on Reset a moment apart: the second runs inside the first one's pending events
// and opens the port; the first must then leave it be. A second open of the exclusive port
// would fail as busy, held by the module itself, and lose the handle that the link holds.
TEST_F(Wartung, ResetInsideAResetOpensThePortOnlyOnce) {
    oeffnen();
    t.seriell.versuche.clear();
    // The hook does not recurse: the outer Reset has closed the port by now, and a Reset on a
    // closed port handles no pending events before it opens.
    t.oberflaeche.beiEreignissen = [&] { frm1_cmd4_Click(m); };
    frm1_cmd4_Click(m);
    EXPECT_EQ(t.seriell.versuche, QStringList{"com1"}) << "one open attempt, the inner Reset's";
    EXPECT_EQ(t.oberflaeche.piepser, 2);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_GT(m.leitung->PortHandle(), -1);
    EXPECT_EQ(m.leitung->PortHandle(), t.seriell.offen) << "the handle held is the one the link knows";
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(t.ansicht.grund.isEmpty()) << t.ansicht.grund.toStdString();

    // The exit signs the link off over that handle.
    t.oberflaeche.antworten = {AntwortJa};
    frm1_cmd1_Click(m);
    EXPECT_TRUE(t.seriell.gesendet.endsWith('\x0F')) << "SI at the end";
    EXPECT_EQ(t.seriell.offen, -1);
}

TEST_F(Wartung, ExitConfirmedDuringTheResetLeavesTheLinkClosed) {
    oeffnen();
    t.oberflaeche.antworten = {AntwortJa};
    // The exit falls between the Reset's close and its reopen, so the Reset may not simply go on
    // to open.
    t.oberflaeche.beiEreignissen = [&] { frm1_cmd1_Click(m); };
    frm1_cmd4_Click(m);
    EXPECT_TRUE(m.l.ProgrammEnde);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty()) << "no ACK for a link that is ending";
}

TEST_F(Wartung, FailureInsideTheResetReleasesTheDevice) {
    oeffnen();
    // Dropping DTR is the Reset's first port call, so the failure strikes while the port is still
    // open and the error path has to close it.
    t.seriell.wirftIn = QStringLiteral("EscapeCommFunction");
    frm1_cmd4_Click(m);
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_TRUE(t.oberflaeche.meldungen[0].text.startsWith(
        QStringLiteral("Routine: frm1_cmd4_Click\r\rWert: 0\r\r")));
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));
    frm1_cmd4_Click(m); // the next Reset opens it again
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Wartung, DailyTimerPressesResetOnlyInTheMinute0300) {
    struct Fall {
        QTime zeit;
        bool reset;
    };
    // The whole minute counts: 02:59:59 and 03:01:00 lie just outside, and 15:00 rules out a
    // twelve-hour reading. 03:00:03 and 03:00:58 both fire in a row, so the handler keeps no
    // memory of a Reset done in the same minute.
    for (const Fall& f :
         {Fall{QTime(2, 59, 59), false}, Fall{QTime(3, 0, 3), true}, Fall{QTime(3, 0, 58), true},
          Fall{QTime(3, 1, 0), false}, Fall{QTime(15, 0, 0), false}}) {
        t.oberflaeche.piepser = 0;
        t.uhr.zeit = f.zeit;
        frm1_Timer1_Timer(m);
        EXPECT_EQ(t.oberflaeche.piepser, f.reset ? 1 : 0) << f.zeit.toString().toStdString();
    }
}

TEST_F(Wartung, AckButtonSendsOneByteAndSaysSoOnlyWhenItWentOut) {
    oeffnen();
    frm1_cmd3_Click(m);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06", 1));
    EXPECT_EQ(t.ansicht.status, QStringLiteral("ACK gesendet."));

    Schnittstelle(m, 2);
    // The close sends SI in this mode, which has to be cleared before the button's bytes are
    // looked at.
    t.seriell.gesendet.clear();
    frm1_cmd3_Click(m);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    EXPECT_NE(t.ansicht.status, QStringLiteral("ACK gesendet."));
}

TEST_F(Wartung, ReceivePollChangesNothing) {
    oeffnen();
    const QString vorher = t.ansicht.status;
    frm1_Timer2_Timer(m);
    EXPECT_TRUE(t.protokoll.isEmpty());
    EXPECT_EQ(t.ansicht.status, vorher);
    EXPECT_TRUE(m.leitung->PortOffen());
}

} // namespace
} // namespace ostra
