/*
 * Ends the module in its different ways, by the exit question, the close box, the session's query,
 * a quiet end or the main loop, and checks what that leaves behind. Real windows are joined to a
 * TestModul whose serial link, dialogs and files are recorded. A case brings up the form first,
 * then opens the link and clears the recordings, so that what is compared afterwards comes from
 * the ending alone. Answers to dialogs are queued before the step that asks. The window position
 * travels from the window into the settings and from there into the ini file, and the tests check
 * these two steps separately.
 */
#include "support/testmodul.h"

#include "startup/ausgang_linux.h"
#include "window/fenster.h"
#include "window/frm1.h"

#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ostra {
namespace {

using test::TestModul;

// Compared character by character, the bare \r line breaks included. Both the exit button and the
// session's query must show this same text.
const QString kFrage = QStringLiteral("Wollen Sie das Empfangsmodul beenden?\r\rWarnung: Sie empfangen dann "
                                      "keine Gebühren\rmehr von Ihrer Telefonanlage!");

// The exit goes through the real windows: the close request, the position, a minimised
// window brought back.
struct Ende : ::testing::Test {
    // The order of these members matters: m refers into t, and fenster is built on m. Destruction
    // runs backwards, so the windows go while the module still exists.
    TestModul t;
    Modul& m = t.m;
    Fenster fenster{m};
    void SetUp() override {
        m.ansicht = &fenster;
        // The settings are set in memory and not read from the file, which holds 1 and 2 instead
        // of 150 and 300. A save therefore shows in the file, and so does a missing one.
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.StartX = 150;
        m.s.StartY = 300;
        t.schreibe(QStringLiteral("kunde/ostra_empf.ini"),
                   "; "
                   "Einstellungen\r\n[ANZEIGE]\r\nStartX=1\r\nStartY=2\r\nDebug=0\r\n\r\n[OPTIONEN]"
                   "\r\nEndzeichen=3\r\n");
        Formular_Aufbau(fenster, 0);
        Schnittstelle(m, 1);
        // Opening the link has already sent its ACK. Without clearing, that byte would stand in
        // front of the sign-off in each comparison below.
        t.seriell.gesendet.clear();
        t.protokoll.clear();
    }
};

TEST_F(Ende, ExitQuestionAnsweredYesSignsOffAndTakesThePositionFromTheWindow) {
    fenster.frm1->move(40, 60);
    t.oberflaeche.antworten = {AntwortJa};
    frm1_cmd1_Click(m);
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].titel, QStringLiteral("Sicherheitsabfrage"));
    EXPECT_EQ(t.oberflaeche.meldungen[0].text, kFrage);
    EXPECT_EQ(t.oberflaeche.meldungen[0].stil, 0x114);
    // The length is given so that exactly one byte is compared: the SI, sent once.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_TRUE(m.l.ProgrammEnde);
    // The settings hold 15 units to a pixel, so a window at x 40 is stored as 600. The expected
    // value is read back from the window, because the platform may have placed it elsewhere than
    // asked.
    EXPECT_EQ(m.s.StartX, fenster.frm1->x() * 15);
    EXPECT_EQ(m.s.StartY, fenster.frm1->y() * 15);
}

// Every way out signs the link off once, SI before DTR drops and the port closes, says why in
// the journal, and leaves nothing that could open the link again.
TEST(Abmeldung, EveryEndSignsTheLinkOffOnceWithItsReason) {
    // warum is both the label of a case and the reason its journal line must end with.
    struct Fall {
        const char* warum;
        std::function<void(TestModul&, Fenster&)> enden;
    };
    const Fall faelle[] = {
        {"Programmende bestätigt",
         [](TestModul& t, Fenster&) {
             t.oberflaeche.antworten = {AntwortJa};
             frm1_cmd1_Click(t.m);
         }},
        {"Abmeldung der Sitzung",
         [](TestModul& t, Fenster&) {
             t.m.s.NoWarn = true;
             bool abbrechen = false;
             frm1_QueryEndSession(t.m, abbrechen);
         }},
        {"Signal SIGTERM",
         [](TestModul& t, Fenster&) { StillBeenden(t.m, false, QStringLiteral("Signal SIGTERM")); }},
        {"Hauptfenster geschlossen",
         [](TestModul& t, Fenster& f) {
             // The loop opens the link itself; the window then goes without the question.
             t.m.leitung->abmelden(QString());
             // The link opened by the common part was just signed off by hand. Its traces are
             // removed so that only the loop's own opening and sign-off are checked.
             t.seriell.gesendet.clear();
             t.journal.zeilen.clear();
             // The timer fires once the loop handles events. hide() is used because close() would
             // ask the exit question.
             QTimer::singleShot(0, [&] { f.frm1->hide(); });
             Hauptschleife(t.m);
             t.seriell.gesendet.remove(0, 1); // its ACK
         }},
        {"Anzeige verloren",
         [](TestModul& t, Fenster&) { AmAusgangAbmelden(t.m, QStringLiteral("Anzeige verloren")); }},
    };
    for (const auto& f : faelle) {
        TestModul t;
        Fenster fenster{t.m};
        t.m.ansicht = &fenster;
        t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        t.m.s.Endzeichen = 3;
        Formular_Aufbau(fenster, 0);
        Schnittstelle(t.m, 1);
        t.seriell.gesendet.clear();
        f.enden(t, fenster);
        EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1)) << f.warum;
        // The protocol may hold an earlier sign-off, as in the main window case, so the last one
        // is taken. From there to the end the list must match exactly: nothing may follow the
        // closing of the port.
        const qsizetype si = t.protokoll.lastIndexOf(QStringLiteral("lwrite 0f"));
        EXPECT_EQ(t.protokoll.mid(si), (QStringList{"lwrite 0f", "DTR aus", "schliessen"})) << f.warum;
        EXPECT_EQ(t.m.leitung->PortHandle(), -1) << f.warum;
        EXPECT_EQ(t.seriell.offen, -1) << f.warum;
        if (t.m.ansicht == &fenster) { // an exit() leaves the windows alone: the display may be gone
            EXPECT_FALSE(fenster.frm1->frm1_Timer2.isEnabled()) << f.warum;
        }
        EXPECT_TRUE(
            t.journal.zeilen.contains(QStringLiteral("COM1 abgemeldet: ") + QString::fromUtf8(f.warum)))
            << f.warum << ": " << t.journal.zeilen.join(u'|').toStdString();
        t.m.ansicht = &t.ansicht;
        EXPECT_FALSE(t.wacht.aktiv) << f.warum;
        // Count the openings, then let the time run on with the program marked as ended. A
        // reopening still waiting on the clock would raise the count.
        const int oeffnungen = t.seriell.oeffnungen;
        t.m.l.ProgrammEnde = true;
        t.wecker.vorstellen(600000);
        EXPECT_EQ(t.seriell.oeffnungen, oeffnungen) << f.warum;
    }
}

// A window that stands where the start put it keeps the stored numbers, also where the start
// had to pull it onto today's screen: the monitor it belongs on may only be absent today.
TEST(EndeOhneVerschieben, TheStoredPositionStaysUnlessAPersonMovedTheWindow) {
    struct Fall {
        int x, y;
    };
    // At 15 units to a pixel, 150/300 is pixel 10/20, but 10 and 7 are no whole pixels: read back
    // from the window they would turn into multiples of 15. -45000/90000 means pixel -3000/6000,
    // far off an ordinary screen, so the start has to pull the window in.
    for (const Fall f : {Fall{150, 300}, Fall{10, 10}, Fall{-45000, 90000}, Fall{7, -4}}) {
        TestModul t;
        Fenster fenster{t.m};
        t.m.ansicht = &fenster;
        t.m.s.StartX = f.x;
        t.m.s.StartY = f.y;
        Formular_Aufbau(fenster, 0);
        const QRect schirm = fenster.frm1->screen()->availableGeometry();
        EXPECT_TRUE(schirm.contains(fenster.frm1->frameGeometry().topLeft())) << f.x << "/" << f.y;
        // No leaves the program running, so the same window can be asked again after the move. The
        // position is taken when the question is put, whatever the answer.
        t.oberflaeche.antworten = {AntwortNein};
        frm1_cmd1_Click(t.m);
        EXPECT_EQ(t.m.s.StartX, f.x);
        EXPECT_EQ(t.m.s.StartY, f.y);

        // Different steps in x and y, so that swapped coordinates would show.
        fenster.frm1->move(fenster.frm1->pos() + QPoint(3, 4));
        t.oberflaeche.antworten = {AntwortNein};
        frm1_cmd1_Click(t.m);
        EXPECT_EQ(t.m.s.StartX, fenster.frm1->frameGeometry().x() * 15) << f.x << "/" << f.y;
        EXPECT_EQ(t.m.s.StartY, fenster.frm1->frameGeometry().y() * 15) << f.x << "/" << f.y;
    }
}

TEST_F(Ende, ExitQuestionAnsweredNoKeepsTheLinkAndTheProgram) {
    t.oberflaeche.antworten = {AntwortNein};
    frm1_cmd1_Click(m);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_FALSE(m.l.ProgrammEnde);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    // A later Reset still closes and reopens as usual.
    frm1_cmd4_Click(m);
    // Exactly one closing, the Reset's own: the refused exit before it closed nothing.
    EXPECT_EQ(t.seriell.schliessungen, 1);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Ende, CloseBoxAnsweredNoRefusesTheClose) {
    fenster.frm1->show();
    t.oberflaeche.antworten = {AntwortNein};
    // Qt's close() returns false when the window refuses the close event, so the answer No must
    // reach that event.
    EXPECT_FALSE(fenster.frm1->close());
    EXPECT_TRUE(fenster.frm1->isVisible());
    EXPECT_TRUE(m.leitung->PortOffen());
    t.oberflaeche.antworten = {AntwortJa};
    EXPECT_TRUE(fenster.frm1->close());
    EXPECT_FALSE(m.leitung->PortOffen());
    // A single SI after two attempts: the refused one sent nothing.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
}

TEST_F(Ende, QuietExitClosesTheLinkAndSavesTheHeldPositionInPlace) {
    fenster.frm1->move(500, 500); // not taken: only the exit question reads the window
    Beenden(m, 5);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
    // Mode 5 signs off and saves but leaves the flag alone, so ending the loop is not its work.
    EXPECT_FALSE(m.l.ProgrammEnde);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    // The whole file is compared: the two numbers change in place, while the comment line, the
    // other keys, the blank line and the CRLF ends stay.
    EXPECT_EQ(t.lies(QStringLiteral("kunde/ostra_empf.ini")),
              QByteArray("; "
                         "Einstellungen\r\n[ANZEIGE]\r\nStartX=150\r\nStartY=300\r\nDebug=0\r\n\r\n[OPTIONEN]"
                         "\r\nEndzeichen=3\r\n"));
}

TEST_F(Ende, ModesWithoutABranchDoNothing) {
    for (double modus : {2.0, 3.0, 4.0, 7.0, 0.0}) {
        Beenden(m, modus);
    }
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_TRUE(m.leitung->PortOffen());
    // StartX still has the file's 1 and not the held 150, so none of these modes saved.
    EXPECT_TRUE(t.lies(QStringLiteral("kunde/ostra_empf.ini")).contains("StartX=1\r\n"));
}

TEST_F(Ende, MainLoopEndsOnProgrammEndeThenSavesAndClosesAStillOpenPort) {
    // Closes the port from SetUp, so that the loop has to open it. That makes two openings in all,
    // and the first byte sent is again an ACK.
    Schnittstelle(m, 2);
    t.seriell.gesendet.clear();
    // Just the flag is set, with no sign-off of its own. The SI that follows the ACK must then
    // come from the loop's own ending.
    QTimer::singleShot(0, [&] { m.l.ProgrammEnde = true; });
    Hauptschleife(m); // opens the port, idles, ends
    EXPECT_EQ(t.seriell.oeffnungen, 2);
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06\x0f", 2)) << "the link is signed off before it goes";
    EXPECT_TRUE(t.lies(QStringLiteral("kunde/ostra_empf.ini")).contains("StartX=150\r\nStartY=300\r\n"));
}

TEST_F(Ende, MainLoopEndsWhenTheMainWindowIsGone) {
    Schnittstelle(m, 2);
    t.oberflaeche.antworten = {AntwortJa};
    // Queued before the loop starts and run inside it, so the question is asked and answered while
    // the loop is working.
    QTimer::singleShot(0, [&] { fenster.frm1->close(); });
    Hauptschleife(m); // opens the port again, then runs until the window closes
    EXPECT_TRUE(m.l.ProgrammEnde);
    EXPECT_EQ(t.seriell.offen, -1);
}

// The session's query before it ends.
struct Abmelden : Ende {};

TEST_F(Abmelden, WaitingCommandGoesOutOnceAndTheKeyIsEmptied) {
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[BEFEHLE]\r\nSenden=|AUS|\r\n");
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    // The stored bars are taken off and CRLF is added. No SI follows: sending the command leaves
    // the link signed on.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("AUS\r\n"));
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_TRUE(WartenderBefehl(m).isEmpty());
    EXPECT_FALSE(abbrechen);
    // The next query finds nothing waiting and warns.
    frm1_QueryEndSession(m, abbrechen);
    // Both dialogs belong to the second query, since the first one showed none: first the warning,
    // then the exit question.
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 2u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].titel,
              QStringLiteral("Kolmar Empfang - Sicherheitshinweis: Windows verlassen"));
    EXPECT_EQ(t.oberflaeche.meldungen[0].text,
              QStringLiteral(
                  "WARNUNG: Wenn Sie Windows verlassen, können keine Datensätze\rvon Ihrer Telefonanlage "
                  "empfangen werden!!!"));
    EXPECT_EQ(t.oberflaeche.meldungen[0].stil, 0x10);
    EXPECT_EQ(t.oberflaeche.meldungen[1].text, kFrage);
    EXPECT_FALSE(abbrechen);
}

TEST_F(Abmelden, CommandThatDidNotGoOutWholeStaysStored) {
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[BEFEHLE]\r\nSenden=|AUSSCHALTEN|\r\n");
    // AUSSCHALTEN with its CRLF is 13 bytes, and the link takes 4. A command cut short counts as
    // not sent, so the key must keep it for another try.
    t.seriell.schreibGrenze = 4;
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_EQ(WartenderBefehl(m), QStringLiteral("|AUSSCHALTEN|"));
}

TEST_F(Abmelden, CommandWithThePortClosedStaysAndNothingIsShown) {
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[BEFEHLE]\r\nSenden=|AUS|\r\n");
    Schnittstelle(m, 2);
    t.seriell.gesendet.clear();
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
    // A waiting command takes the place of the warning even when the closed port keeps it from
    // going out.
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_EQ(WartenderBefehl(m), QStringLiteral("|AUS|"));
}

TEST_F(Abmelden, NoWarnExitsQuietly) {
    m.s.NoWarn = true;
    bool abbrechen = true; // whatever it holds, it stays
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_TRUE(abbrechen);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_TRUE(t.lies(QStringLiteral("kunde/ostra_empf.ini")).contains("StartX=150"));
}

TEST_F(Abmelden, WarningThenYesEndsTheProgram) {
    fenster.frm1->showMinimized();
    // The answers are used in order: Ok for the warning, Ja for the exit question.
    t.oberflaeche.antworten = {AntwortOk, AntwortJa};
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_FALSE(fenster.frm1->isMinimized());
    EXPECT_TRUE(m.l.ProgrammEnde);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
}

TEST_F(Abmelden, SystemEndWhileTheWarningWaitsAsksNothingMore) {
    // Runs while the warning is still open, as when a signal arrives then. The query must notice
    // on its return that the program has ended, or it would ask about a link already signed off.
    t.oberflaeche.beiMeldung = [&](const test::Meldung&) {
        StillBeenden(m, false, QStringLiteral("Signal SIGTERM"));
    };
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u); // the warning, and no exit question after it
    EXPECT_TRUE(m.l.ProgrammEnde);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x0f", 1));
}

TEST_F(Abmelden, SystemEndSignsOffAndEndsTheLoop) {
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[BEFEHLE]\r\nSenden=|AUS|\r\n");
    StillBeenden(m, true, QStringLiteral("System fährt herunter"));
    // The order counts: the command needs the link still signed on, so SI comes last. The length 6
    // is five bytes of command and line end plus the SI.
    EXPECT_EQ(t.seriell.gesendet, QByteArray("AUS\r\n\x0f", 6));
    EXPECT_TRUE(m.l.ProgrammEnde);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

} // namespace
} // namespace ostra
