/*
 * Checks how a serial command appears on the wire, in the window's panel and in the debug log when
 * it goes out through BefelSenden or the test button. The fixture first opens a simulated port,
 * and the tests then compare the sent bytes, the reported count and the shown text. Write limits,
 * thrown errors and a closed port are set on the same simulated port.
 */
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

struct Befehle : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    void SetUp() override {
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        // With end character 13 neither open nor close sends a handshake byte, so the byte checks
        // see command bytes alone.
        m.s.Endzeichen = 13;
        m.s.Debug = true;
        Schnittstelle(m, 1);
        t.seriell.gesendet.clear();
    }
    QByteArray log() const { return t.lies(QStringLiteral("kunde/empfang/debug.geb")); }
};

// The panel counts the bare field, 6 characters, while the log and the write count include CR LF:
// 6 + 2 = 8.
TEST_F(Befehle, SendsFieldOneWithCrLfShowsItAndLogsTheCount) {
    int geschrieben = -1;
    EXPECT_TRUE(BefelSenden(m, QStringLiteral("|STATUS|nicht gesendet|"), &geschrieben));
    EXPECT_EQ(t.seriell.gesendet, QByteArray("STATUS\r\n"));
    EXPECT_EQ(geschrieben, 8);
    EXPECT_EQ(t.ansicht.panel(4), QStringLiteral("Sende (6): STATUS"));
    EXPECT_EQ(m.v.BefehlsText, QStringLiteral("STATUS\r\n"));
    EXPECT_TRUE(log().contains("  Sende Befehl (8): STATUS\r\n    Ergbnis: 8\r\n"));
}

TEST_F(Befehle, BareCommandSendsOnlyCrLf) {
    BefelSenden(m, QStringLiteral("STATUS"));
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\r\n"));
    EXPECT_EQ(t.ansicht.panel(4), QStringLiteral("Sende (0): "));
}

TEST_F(Befehle, PartialWriteShowsTheCountAgainstTheLength) {
    t.seriell.schreibGrenze = 3;
    int geschrieben = -1;
    BefelSenden(m, QStringLiteral("|ABCDEF|"), &geschrieben);
    EXPECT_EQ(geschrieben, 3);
    EXPECT_TRUE(log().contains("Sende Befehl (8): ABCDEF\r\n    Ergbnis: 3\r\n"));
}

TEST_F(Befehle, CommandGoesOutInWindows1252AndWholeHoweverWideThePanel) {
    BefelSenden(m, QStringLiteral("|Grüße/aus/einem/sehr/langen/Befehl|"));
    // The literal is split after \xdf because the following e is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("Gr\xfc\xdf"
                                             "e/aus/einem/sehr/langen/Befehl\r\n"));
    // 6 px a character against 100: shortened down to its head, ".." and the last element.
    EXPECT_EQ(t.ansicht.panel(4), QStringLiteral("Sende (34): Grüße/../Befehl"));
}

TEST_F(Befehle, FailureIsReportedWithTheWholeArgumentAndGivesFalse) {
    t.seriell.wirftIn = QStringLiteral("WriteFile");
    EXPECT_FALSE(BefelSenden(m, QStringLiteral("|X|")));
    ASSERT_FALSE(t.oberflaeche.meldungen.empty());
    EXPECT_TRUE(
        t.oberflaeche.meldungen[0].text.startsWith(QStringLiteral("Routine: BefelSenden\r\rWert: \r\r")));
}

TEST_F(Befehle, TestButtonSendsATimeStampedLineAndLogsIt) {
    frm1_cmd5_Click(m);
    // The time stamp takes 20 characters, the space 1, the text 11 and CR LF 2, which gives the 34
    // in the log.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("14.07.2026, 12:34:56 Test Befehl\r\n"));
    EXPECT_TRUE(log().contains(
        "Befehl gesendet: 14.07.2026, 12:34:56 Test Befehl\r\n    34 Zeichen     Ergebnis: 34\r\n"));
}

TEST_F(Befehle, WithoutAnOpenPortNothingIsWrittenAndTheCountIsZero) {
    Schnittstelle(m, 2);
    // Starting at -1 proves that the call itself writes the 0 when the port is closed.
    int geschrieben = -1;
    BefelSenden(m, QStringLiteral("|X|"), &geschrieben);
    EXPECT_EQ(geschrieben, 0);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
}

} // namespace
} // namespace ostra
