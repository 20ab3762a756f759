/*
 * Drives Schnittstelle, which opens the port in mode 1 and closes it in mode 2, against a
 * simulated serial line. The simulation records the port calls in order, so the tests can check
 * the sequence as well as the resulting state, labels, timers and bytes. Failures are injected
 * before the open, at a named call or through broken settings, and the checks are that the device
 * is released and the window shows the fault.
 */
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

// A module with its window built and the settings a first start would have.
struct Verbindung : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    void SetUp() override {
        m.l.Version = ProgrammVersion();
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.MonatsDatei = QStringLiteral("2026-07.geb");
        m.s.BildschirmBreite = 1280;
        // Drops what was recorded so far, so the order checks start with the call under test.
        t.protokoll.clear();
    }
    QString status() const { return t.ansicht.status; }
};

TEST_F(Verbindung, OpenConfiguresThePortInOrderAndSendsOneAckInEtxMode) {
    Schnittstelle(m, 1);
    // The ACK comes last, after time-outs, line state, buffers and DTR are set, so the other side
    // hears from a line that is fully configured.
    EXPECT_EQ(t.protokoll,
              (QStringList{"oeffnen com1", "zeiten", "zustand", "puffer 1024 256", "DTR an", "lwrite 06"}));
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06", 1));
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_GT(m.leitung->PortHandle(), -1);
    EXPECT_EQ(status(), QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Geoeffnet), QStringLiteral(": 14.07.2026, 12:34:56"));
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Empfangen), QStringLiteral(": 0"));
    EXPECT_TRUE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_FALSE(t.ansicht.an(Takt::TaeglicherReset)); // AutomReset is off
    EXPECT_TRUE(t.ansicht.ackFrei);

    // The whole structure is compared, so a setting beyond these fails too. Parity n and 1 stop
    // bit need no line here because they equal the defaults.
    DCB erwartet;
    erwartet.BaudRate = 9600;
    erwartet.ByteSize = 8;
    erwartet.fOutX = true;
    erwartet.fInX = true;
    EXPECT_EQ(t.seriell.zustand, erwartet);
    EXPECT_EQ(t.seriell.zeiten.ReadIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(t.seriell.zeiten.ReadTotalTimeoutConstant, 1000u);
    // Windows reckons a write time-out as multiplier times bytes plus constant: the single ACK
    // byte gets 10 * 1 + 10 = 20 ms, an 8 byte command 90 ms.
    EXPECT_EQ(t.seriell.zeiten.WriteTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(t.seriell.zeiten.WriteTotalTimeoutConstant, 10u);
    EXPECT_TRUE(t.seriell.dtr);
}

TEST_F(Verbindung, CloseSignsOffWithSiBeforeDtrDropsAndKeepsTheLabels) {
    Schnittstelle(m, 1);
    const QString pfad = t.ansicht.feld(Anzeigefeld::Datei);
    t.protokoll.clear();
    Schnittstelle(m, 2);
    EXPECT_EQ(t.protokoll, (QStringList{"lwrite 0f", "DTR aus", "schliessen"}));
    // The sent bytes were not cleared after the open, so its ACK stands before the SI of the
    // close.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06\x0f", 2));
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_FALSE(m.leitung->PortOffen()) << "the owner clears it with the close";
    EXPECT_EQ(status(), QStringLiteral("COM1 inaktiv!"));
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Datei), pfad);
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Empfangen), QStringLiteral(": 0"));
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_FALSE(t.ansicht.ackFrei);
}

// The ACK button follows the end character and not just the open port: with 13 it stays disabled
// although the link is up.
TEST_F(Verbindung, OtherEndCharactersSendNoHandshakeAndLeaveAckDisabled) {
    m.s.Endzeichen = 13;
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));
    Schnittstelle(m, 2);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
}

TEST_F(Verbindung, FailedOpenShowsFehlerAndTheReasonWithoutBoxOrBytes) {
    m.s.Debug = true;
    m.s.ComDaten = QStringLiteral("|2|9600|n,8,1|");
    // The labels are kept to show that a failed open leaves the values of the last good one
    // standing.
    const QString vorher4 = t.ansicht.feld(Anzeigefeld::Datei);
    const QString vorher6 = t.ansicht.feld(Anzeigefeld::Geoeffnet);
    Schnittstelle(m, 1);
    EXPECT_EQ(status(), QStringLiteral("COM2 Fehler..."));
    EXPECT_EQ(t.ansicht.grund, QStringLiteral("Gerät nicht vorhanden"));
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    // AutomReset is off in this fixture; with it on, the daily timer would run even after a failed
    // open.
    EXPECT_FALSE(t.ansicht.an(Takt::TaeglicherReset));
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Datei), vorher4);
    EXPECT_EQ(t.ansicht.feld(Anzeigefeld::Geoeffnet), vorher6);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    const QByteArray log = t.lies(QStringLiteral("kunde/empfang/debug.geb"));
    EXPECT_TRUE(log.contains("  Schnittstelle Handle: -1\r\n"));
    // The log is written in Windows-1252, where ö is the single byte f6. The literal breaks there
    // because the f after it would extend the hex escape.
    EXPECT_TRUE(log.contains("  Schnittstelle NICHT ge\xf6"
                             "ffnet -> |2|9600|n,8,1|\r\n"));
    EXPECT_TRUE(log.contains("  Ger\xe4t nicht vorhanden\r\n"));
}

TEST_F(Verbindung, DeviceThatIsNoSerialLineGetsThePortBoxAndIsReleased) {
    t.seriell.keinTerminal = true;
    Schnittstelle(m, 1);
    // A missing device shows its reason without a box, while a device that opens but is no serial
    // line brings up this one.
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].titel, QStringLiteral("Sicherheitshinweis"));
    EXPECT_EQ(
        t.oberflaeche.meldungen[0].text,
        QStringLiteral("Schnittstelle konnte nicht geöffnet werden!\r\rParameter:  COM1 mit 9600,n,8,1"));
    EXPECT_EQ(t.oberflaeche.meldungen[0].stil, 0x30);
    EXPECT_EQ(status(), QStringLiteral("COM1 Fehler..."));
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_EQ(t.seriell.offen, -1) << "the device must not stay held";
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    // A later Reset can open it again.
    t.seriell.keinTerminal = false;
    frm1_cmd4_Click(m);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Verbindung, OtherFailureIsReportedAsSchnittstelleAndReleasesTheDevice) {
    // The buffer step comes after the device has been opened, so this failure leaves a handle that
    // must be released. DTR and ACK would follow it and must not happen.
    t.seriell.wirftIn = QStringLiteral("SetupComm");
    Schnittstelle(m, 1);
    ASSERT_FALSE(t.oberflaeche.meldungen.empty());
    EXPECT_EQ(t.oberflaeche.meldungen[0].titel, QStringLiteral("Programmfehler"));
    EXPECT_TRUE(
        t.oberflaeche.meldungen[0].text.startsWith(QStringLiteral("Routine: Schnittstelle\r\rWert: 1\r\r")));
    EXPECT_EQ(t.oberflaeche.meldungen[0].text,
              QStringLiteral("Routine: Schnittstelle\r\rWert: 1\r\rFehler: Ungültiger Prozeduraufruf (5)"));
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty()) << "the steps after the failing one do not run";
}

TEST_F(Verbindung, FailureAfterTheOpenShowsTheReleasedLinkAsFailed) {
    // The ACK is the last step of the open, so everything before it has succeeded and has to be
    // taken back: handle, timer, button and status.
    t.seriell.wirftIn = QStringLiteral("_lwrite"); // the ACK
    Schnittstelle(m, 1);
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(status(), QStringLiteral("COM1 Fehler..."));
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
}

// The mode is a double and is rounded before the branch is chosen: 2.6 becomes 3 and 0.4 becomes
// 0, neither of which has a branch.
TEST_F(Verbindung, ModesWithoutABranchChangeNothing) {
    const QString vorher = status();
    for (double modus : {0.0, 3.0, -1.0, 2.6, 0.4, 0.5 /* half to even: 0 */})
        Schnittstelle(m, modus);
    EXPECT_TRUE(t.protokoll.isEmpty());
    EXPECT_EQ(status(), vorher);
    Schnittstelle(m, 0.6); // rounds to 1
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Verbindung, EachOpenFormsTheMonthlyFileAnew) {
    // The fixture stored 2026-07.geb, so the new name can only come from the clock at the time of
    // the open.
    t.uhr.datum = QDate(2027, 1, 1);
    Schnittstelle(m, 1);
    EXPECT_EQ(m.s.MonatsDatei, QStringLiteral("2027-01.geb"));
    EXPECT_TRUE(t.ansicht.feld(Anzeigefeld::Datei).endsWith(QStringLiteral("2027-01.geb")));
}

TEST_F(Verbindung, BadComDatenFailOrKeepTheLineUnchangedButNeverCrash) {
    // Builds 300 fields that all read 1: port 1 is valid and opens, but the line definition 1 is
    // rejected.
    QString dreihundert = QStringLiteral("|");
    for (int i = 0; i < 300; ++i)
        dreihundert += QStringLiteral("1|");
    struct Fall {
        QString comDaten;
        bool offen;
    };
    // The port number decides whether the open succeeds: empty, not a number, a path or too large
    // for an int fails. A missing or unreadable rest still opens the port, with the line left as
    // it was.
    const Fall faelle[] = {
        {QString(), false},
        {QStringLiteral("|x|9600|n,8,1|"), false},
        {QStringLiteral("|../x|9600|n,8,1|"), false},
        {QStringLiteral("|99999999999999|9600|n,8,1|"), false},
        {QStringLiteral("|1|"), true},
        {QStringLiteral("|1|abc|n,8,1|"), true},
        {dreihundert, true},
    };
    for (const auto& f : faelle) {
        // A fresh module for each case keeps an open port or applied settings from reaching the
        // next one.
        TestModul frisch;
        frisch.m.s.ComDaten = f.comDaten;
        frisch.m.s.Endzeichen = 3;
        Schnittstelle(frisch.m, 1);
        // The message is cut to 40 characters because the case with 300 fields would flood it.
        EXPECT_EQ(frisch.m.leitung->PortOffen(), f.offen) << f.comDaten.left(40).toStdString();
        if (f.offen) {
            EXPECT_EQ(frisch.seriell.zustand.BaudRate, 0u) << "a rejected definition applies no settings";
        }
    }
}

} // namespace
} // namespace ostra
