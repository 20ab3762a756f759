// The link watch and the link coming back by itself, on a test clock: a lost device shows at
// the next tick and is released, retries wait 2 s doubling to 60 s, a device that appears is
// picked up at once, a device that comes and goes is not greeted faster than the waits
// allow, a Reset starts afresh, the nightly reset stays armed, a quiet sign-off that no end
// follows brings the link back, a fault's box shows once, and every change is one journal
// line.
#include "support/testmodul.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostra {
namespace {

using test::TestModul;
using Z = Verbindungszustand;

struct Wiederkehr : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    void SetUp() override {
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.Debug = true;
    }
    int acks() const { return static_cast<int>(t.seriell.gesendet.count('\x06')); }
    void geraetWeg(const QString& grund = QStringLiteral("/dev/pts/9: Gerät getrennt (aufgelegt)")) {
        t.seriell.vorhanden.clear();
        t.seriell.verloren = grund;
    }
    void geraetDa() {
        t.seriell.vorhanden = {QStringLiteral("com1")};
        t.seriell.verloren.clear();
    }
    QStringList log() const { return t.ansicht.logZeilen; }
};

TEST_F(Wiederkehr, LostDeviceShowsAtTheNextTickIsReleasedAndComesBackWhenItAppears) {
    m.s.AutomReset = true;
    t.seriell.knoten = QStringLiteral("/dev/pts/9");
    t.seriell.weg = {{m.s.BasisPfad / "dosdevices", "com1", true, {}},
                     {m.s.BasisPfad / "dosdevices", "com1", false, "l"},
                     {Pfad("/dev/pts"), "9", false, "k", true}};
    Schnittstelle(m, 1);
    EXPECT_EQ(t.wacht.weg, ohneKnoten(t.seriell.weg)) << "the node held is left to its descriptor";
    ASSERT_TRUE(m.leitung->PortOffen());
    frm1_Timer2_Timer(m);
    EXPECT_EQ(t.ansicht.zustand, Z::Offen) << "a good link stays as it is";
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06", 1)) << "the watch writes nothing";

    t.wecker.vorstellen(5000);
    geraetWeg();
    frm1_Timer2_Timer(m);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_EQ(t.seriell.schliessungen, 1) << "the device is let go";
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));
    EXPECT_EQ(t.ansicht.grund, QStringLiteral("/dev/pts/9: Gerät getrennt (aufgelegt)"));
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset)) << "the nightly reset stays armed";
    EXPECT_EQ(log().filter(QStringLiteral("Verbindung verloren -> /dev/pts/9")).size(), 1);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty()) << "no box";
    ASSERT_TRUE(t.wacht.aktiv);
    EXPECT_EQ(t.wacht.weg, t.seriell.weg) << "the names on the device's way are watched";
    EXPECT_EQ(t.wecker.gestellt_.back(), 0) << "a lost device is tried again at once";

    // Gone at the retry right after the loss, and at the first blind one: no box, the blind
    // wait doubles.
    t.wecker.vorstellen(0);
    EXPECT_EQ(t.wecker.gestellt_.back(), Leitung::ErsterAbstand);
    t.wecker.vorstellen(2000);
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    EXPECT_EQ(t.wecker.gestellt_.back(), 4000);

    geraetDa();
    t.wacht.melden(); // the device's name appears
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(acks(), 2);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(t.ansicht.grund.isEmpty());
    EXPECT_FALSE(t.wecker.gestellt()) << "no retry left over";
    const qsizetype versuche = t.seriell.versuche.size();
    const int pruefungen = t.seriell.pruefungen;
    t.wacht.melden();
    EXPECT_EQ(t.seriell.versuche.size(), versuche) << "a change on the way now only looks at the link";
    EXPECT_EQ(t.seriell.pruefungen, pruefungen + 1);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.journal.zeilen, (QStringList{"COM1 geöffnet: /dev/pts/9 (9600,n,8,1)",
                                             "COM1 verloren: /dev/pts/9: Gerät getrennt (aufgelegt)",
                                             "COM1 nicht geöffnet: Gerät nicht vorhanden",
                                             "COM1 wieder verbunden: /dev/pts/9 (9600,n,8,1)"}));
}

TEST_F(Wiederkehr, FailedStartRetriesAfterTwoSecondsDoublingToAMinuteQuietlyAndALateDeviceIsPickedUp) {
    geraetWeg();
    Schnittstelle(m, 1);
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    std::vector<int> waits;
    for (int i = 0; i < 8; ++i) {
        waits.push_back(t.wecker.gestellt_.back());
        t.wecker.vorstellen(waits.back());
    }
    EXPECT_EQ(waits, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(t.seriell.oeffnungen, 0);
    EXPECT_EQ(log().filter(QStringLiteral("Schnittstelle NICHT geöffnet")).size(), 9)
        << "each try, same texts";
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_EQ(t.journal.zeilen.size(), 1)
        << "the same fault is one line: " << t.journal.zeilen.join(u'|').toStdString();

    // Half a minute later the adapter is plugged in: picked up at the change, not at the next
    // wait.
    t.wecker.vorstellen(30000);
    geraetDa();
    t.wacht.melden();
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(acks(), 1);
}

TEST_F(Wiederkehr, ChangeThatLeadsNowhereDoesNotPutTheBlindRetryOff) {
    geraetWeg();
    Schnittstelle(m, 1);
    t.wecker.vorstellen(2000 + 4000 + 8000); // the next blind retry in 16 s
    const size_t versuche = t.seriell.versuche.size();
    for (int i = 0; i < 15; ++i) {
        t.wecker.vorstellen(1000);
        t.wacht.melden(); // something unrelated comes and goes in /dev every second
    }
    EXPECT_EQ(t.seriell.versuche.size(), versuche + 15);
    geraetDa(); // a busy port lets go: nothing in the directories tells
    t.wecker.vorstellen(1000);
    EXPECT_TRUE(m.leitung->PortOffen()) << "the blind retry came when it was due";
}

TEST_F(Wiederkehr, EarlyTickWaitsOnlyWhatIsLeft) {
    geraetWeg();
    Schnittstelle(m, 1);
    ASSERT_EQ(t.wecker.gestellt_.back(), 2000);
    t.wecker.frueh(80); // a coarse timer may fire up to 5 % early
    EXPECT_EQ(t.wecker.gestellt_.back(), 80) << "set again for the rest, not the whole wait";
    EXPECT_EQ(t.seriell.versuche.size(), 1u) << "no open before the time";
    t.wecker.vorstellen(80);
    EXPECT_EQ(t.seriell.versuche.size(), 2u);
    EXPECT_EQ(t.wecker.gestellt_.back(), 4000) << "and the blind wait doubles as it would have";

    t.wecker.vorstellen(4000 + 8000);
    ASSERT_EQ(t.wecker.gestellt_.back(), 16000);
    const int64_t faellig = *t.wecker.faellig;
    t.wecker.frueh(800);
    t.wecker.frueh(1);
    geraetDa();
    t.wecker.vorstellen(faellig - t.wecker.jetzt);
    EXPECT_TRUE(m.leitung->PortOffen()) << "a retry never waits longer than its wait";
}

// The adapter is unplugged and plugged in again twenty times, held between 1.5 and 40 s and
// away between 0.2 and 20 s: every return is opened at its appearance, however often it came
// and went before.
TEST_F(Wiederkehr, ReturnRightAfterALossIsOpenedAtOnceEveryTime) {
    Schnittstelle(m, 1);
    const int gehalten[] = {1500, 40000, 2000, 1500, 5000,  1500, 1600, 30000, 1500, 1500,
                            7000, 1500,  1500, 1500, 12000, 1500, 2500, 1500,  1500, 1500};
    const int weg[] = {200, 20000, 300, 200, 5000, 200,  400, 200, 15000, 200,
                       200, 2000,  200, 200, 200,  9000, 200, 200, 200,   200};
    for (int i = 0; i < 20; ++i) {
        t.wecker.vorstellen(gehalten[i]);
        geraetWeg();
        frm1_Timer2_Timer(m);
        ASSERT_FALSE(m.leitung->PortOffen());
        t.wecker.vorstellen(weg[i]);
        geraetDa();
        t.wacht.melden();
        EXPECT_TRUE(m.leitung->PortOffen()) << "return " << i;
    }
    EXPECT_EQ(acks(), 21);
    EXPECT_EQ(t.seriell.oeffnungen - t.seriell.schliessungen, 1);
}

// A device that hangs up at each open, or a name pointed back and forth: the link is opened
// again 2 s after each drop, never sooner and never later.
TEST_F(Wiederkehr, DeviceThatDropsWithinASecondOfItsOpenWaitsTwoSecondsNoMore) {
    Schnittstelle(m, 1);
    std::vector<int64_t> ackZeiten{t.wecker.jetzt};
    int hoechstensOffen = 0;
    auto schritte = [&](int ms) {
        for (int i = 0; i < ms; i += 10) {
            t.wecker.vorstellen(10);
            while (static_cast<int>(ackZeiten.size()) < acks())
                ackZeiten.push_back(t.wecker.jetzt);
            hoechstensOffen = std::max(hoechstensOffen, t.seriell.oeffnungen - t.seriell.schliessungen);
        }
    };
    // 100 appearances in a minute: there for 300 ms, gone for 300 ms.
    for (int i = 0; i < 100; ++i) {
        geraetDa();
        t.wacht.melden();
        schritte(300);
        geraetWeg();
        frm1_Timer2_Timer(m);
        schritte(300);
    }
    EXPECT_LE(hoechstensOffen, 1) << "never two handles";
    EXPECT_EQ(t.seriell.offen, -1);
    ASSERT_GE(ackZeiten.size(), 15u);
    for (size_t i = 1; i < ackZeiten.size(); ++i) {
        EXPECT_GE(ackZeiten[i] - ackZeiten[i - 1], Leitung::NachKurzemVerlust) << "ACK " << i;
        EXPECT_LE(ackZeiten[i] - ackZeiten[i - 1], Leitung::NachKurzemVerlust + 600) << "ACK " << i;
    }
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());

    // Left in place, it is opened at the end of the wait, not at the next blind retry.
    geraetDa();
    t.wacht.melden();
    t.wecker.vorstellen(Leitung::NachKurzemVerlust);
    EXPECT_TRUE(m.leitung->PortOffen());
}

// While the kernel can tell (a loss descriptor, the names on the way), an idle minute asks
// the port nothing and walks no path; a loss it tells of is seen at once, and the watch lets go
// of the descriptor before the port closes it.
TEST_F(Wiederkehr, TheKernelTellsOfALossAtOnceAndTheTickLooksAtNothing) {
    t.seriell.melder = 42;
    t.wacht.protokoll = &t.protokoll;
    Schnittstelle(m, 1);
    ASSERT_EQ(t.wacht.melder, 42);
    ASSERT_TRUE(t.wacht.aktiv);
    const int pruefungen = t.seriell.pruefungen;
    const int wege = t.seriell.wegGefragt;
    for (int i = 0; i < 60; ++i)
        frm1_Timer2_Timer(m);
    EXPECT_EQ(t.seriell.pruefungen, pruefungen) << "an idle minute asks the port nothing";
    EXPECT_EQ(t.seriell.wegGefragt, wege) << "and walks no path";

    t.wecker.vorstellen(5000);
    geraetWeg();
    t.protokoll.clear();
    t.wacht.verlustMelden();
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    const qsizetype aus = t.protokoll.indexOf(QStringLiteral("Verlustwacht aus"));
    ASSERT_GE(aus, 0);
    EXPECT_LT(aus, t.protokoll.indexOf(QStringLiteral("schliessen"))) << "let go before the close";
}

// A wake of the loss descriptor that finds the link well is watched again at the next tick,
// not at once (it would wake again at once); the tick then looks itself.
TEST_F(Wiederkehr, AWakeWithoutALossIsWatchedAgainAtTheNextTick) {
    t.seriell.melder = 42;
    Schnittstelle(m, 1);
    t.wacht.verlustMelden();
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_FALSE(t.wacht.beiVerlust) << "not watched again at once";
    const int pruefungen = t.seriell.pruefungen;
    frm1_Timer2_Timer(m);
    EXPECT_EQ(t.seriell.pruefungen, pruefungen + 1) << "the tick looks while nobody else does";
    EXPECT_TRUE(t.wacht.beiVerlust) << "and watches again";
    frm1_Timer2_Timer(m);
    EXPECT_EQ(t.seriell.pruefungen, pruefungen + 1);
}

// An owner that goes while its link is open leaves no watch that would call into it.
TEST_F(Wiederkehr, AnOwnerThatGoesLeavesNoWatchBehind) {
    t.seriell.melder = 42;
    {
        Leitung eigene(m);
        Schnittstelle(m, 1);
        ASSERT_TRUE(eigene.PortOffen());
        ASSERT_TRUE(t.wacht.beiVerlust);
        ASSERT_TRUE(t.wacht.aktiv);
    }
    EXPECT_FALSE(t.wacht.beiVerlust) << "the loss watch ends with its owner";
    EXPECT_FALSE(t.wacht.aktiv) << "so does the names' watch";
    m.leitung = &t.leitung;
}

// Between a retry and the watch set after it, a change of the way is seen by no watch (udev
// made the link just after the retry looked): the way is walked again after the watch is set,
// and tried again at once where it moved.
TEST_F(Wiederkehr, AWayThatMovedDuringTheRetryIsTriedAgainAtOnce) {
    geraetWeg();
    t.seriell.weg = {{m.s.BasisPfad / "dosdevices", "com1", false, {}}};
    Schnittstelle(m, 1);
    ASSERT_EQ(t.wecker.gestellt_.back(), Leitung::ErsterAbstand);
    t.seriell.beimOeffnen = [&] {
        t.seriell.beimOeffnen = nullptr;
        t.seriell.weg = {{m.s.BasisPfad / "dosdevices", "com1", false, "l"},
                         {Pfad("/dev"), "ttyUSB0", false, {}}};
    };
    t.wacht.melden(); // the folder of devices came; the retry looks a moment too soon
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.wecker.gestellt_.back(), 0);
    geraetDa();
    t.wecker.vorstellen(0);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Wiederkehr, ResetPausesTheRetriesAndStartsTheWaitsAfresh) {
    geraetWeg();
    Schnittstelle(m, 1);
    t.wecker.vorstellen(2000 + 4000 + 8000);
    EXPECT_EQ(t.wecker.gestellt_.back(), 16000);
    m.s.AutomReset = true;
    t.uhr.zeit = QTime(3, 0, 3);
    frm1_Timer1_Timer(m);
    EXPECT_EQ(t.wecker.gestellt_.back(), 2000) << "afresh after the Reset";
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset)) << "armed for the next night";
    geraetDa();
    t.wecker.vorstellen(2000);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Wiederkehr, FailedNightlyReopenKeepsTheDailyTimerAndTheNextNightWorks) {
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    t.uhr.zeit = QTime(3, 0, 3);
    geraetWeg();
    frm1_Timer1_Timer(m); // the adapter is missing at 03:00
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));

    // Retries stop for the test: the next night alone must bring the link back.
    t.leitung.neuversuchAnhalten(false);
    geraetDa();
    t.uhr.zeit = QTime(2, 59, 3);
    frm1_Timer1_Timer(m);
    EXPECT_FALSE(m.leitung->PortOffen());
    t.journal.zeilen.clear();
    t.uhr.zeit = QTime(3, 0, 3);
    frm1_Timer1_Timer(m);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(acks(), 2);
    EXPECT_EQ(t.journal.zeilen,
              (QStringList{"COM1 Reset um 03:00, Verbindung war unterbrochen: Gerät nicht vorhanden",
                           "COM1 wieder verbunden (9600,n,8,1)"}))
        << "the night's Reset is in the journal, also with the link down";
}

TEST_F(Wiederkehr, TrappedFailureInTheResetKeepsTheDailyTimerAndRetries) {
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    t.seriell.wirftIn = QStringLiteral("EscapeCommFunction");
    frm1_cmd4_Click(m);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    t.wecker.vorstellen(2000);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Wiederkehr, QuietSignOffThatNoEndFollowsBringsTheLinkBackAfterAMinute) {
    m.s.NoWarn = true;
    Schnittstelle(m, 1);
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06\x0f", 2));
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 inaktiv!"));
    EXPECT_EQ(t.ansicht.trayEntfernt, 1);
    t.wecker.vorstellen(59000);
    EXPECT_FALSE(m.leitung->PortOffen()) << "the end may still come";
    EXPECT_EQ(t.ansicht.trayGezeigt, 0);
    t.wecker.vorstellen(1000);
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.trayGezeigt, 1) << "the icon comes back with the link";
    EXPECT_EQ(acks(), 2);
    EXPECT_EQ(t.journal.zeilen.mid(1, 1), QStringList{"COM1 abgemeldet: Abmeldung der Sitzung"});
    EXPECT_EQ(t.journal.zeilen.last(), QStringLiteral("COM1 geöffnet (9600,n,8,1)"));

    // The same, and the end does come: nothing opens again.
    frm1_QueryEndSession(m, abbrechen);
    m.l.ProgrammEnde = true;
    t.wecker.vorstellen(120000);
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(acks(), 2);
}

TEST_F(Wiederkehr, ExitStopsTheRetries) {
    geraetWeg();
    Schnittstelle(m, 1);
    t.oberflaeche.antworten = {AntwortJa};
    frm1_cmd1_Click(m);
    ASSERT_TRUE(m.l.ProgrammEnde);
    geraetDa();
    t.wacht.melden();
    t.wecker.vorstellen(600000);
    EXPECT_EQ(t.seriell.oeffnungen, 0);
}

TEST_F(Wiederkehr, BoxOfAFaultShowsOnceThenRetriesStayQuietUntilTheLinkOpens) {
    t.seriell.keinTerminal = true;
    Schnittstelle(m, 1);
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].text.left(43),
              QStringLiteral("Schnittstelle konnte nicht geöffnet werden!"));
    for (int i = 0; i < 6; ++i)
        t.wecker.vorstellen(t.wecker.gestellt_.back());
    EXPECT_EQ(t.oberflaeche.meldungen.size(), 1u) << "no box during retries";
    EXPECT_GE(t.seriell.schliessungen, 6) << "each try lets the device go again";
    EXPECT_EQ(t.seriell.offen, -1);
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);

    t.seriell.keinTerminal = false; // the right device is linked
    t.wacht.melden();
    ASSERT_TRUE(m.leitung->PortOffen());
    t.seriell.keinTerminal = true; // and the fault comes again later: a new fault, a new box
    geraetWeg();
    frm1_Timer2_Timer(m);
    geraetDa();
    t.wecker.vorstellen(2000);
    EXPECT_EQ(t.oberflaeche.meldungen.size(), 2u);
}

TEST_F(Wiederkehr, EveryChangeOfTheLinkIsOneJournalLineWeighedAsItMatters) {
    m.d.wacht = nullptr; // without the directory watch the timer alone brings it back
    m.s.Debug = false;   // the journal does not need the debug log
    t.seriell.knoten = QStringLiteral("/dev/ttyUSB0");
    Schnittstelle(m, 1);
    frm1_cmd4_Click(m);
    frm1_Timer2_Timer(m);
    geraetWeg(QStringLiteral("weg"));
    frm1_Timer2_Timer(m);
    frm1_Timer2_Timer(m);
    t.wecker.vorstellen(2000);
    geraetDa();
    t.seriell.knoten = QStringLiteral("/dev/ttyUSB1"); // back as another adapter
    t.wecker.vorstellen(4000);
    m.leitung->abmelden(QStringLiteral("Programmende bestätigt"));
    using J = Journalstufe;
    const std::vector<std::pair<QString, J>> erwartet{
        {"COM1 geöffnet: /dev/ttyUSB0 (9600,n,8,1)", J::Info},
        {"COM1 Reset", J::Hinweis},
        {"COM1 geöffnet: /dev/ttyUSB0 (9600,n,8,1)", J::Info},
        {"COM1 verloren: weg", J::Warnung},
        {"COM1 nicht geöffnet: Gerät nicht vorhanden", J::Warnung},
        {"COM1 wieder verbunden: /dev/ttyUSB1 (9600,n,8,1)", J::Info},
        {"COM1 abgemeldet: Programmende bestätigt", J::Hinweis}};
    ASSERT_EQ(t.journal.zeilen.size(), static_cast<qsizetype>(erwartet.size()))
        << t.journal.zeilen.join(u'|').toStdString();
    for (size_t i = 0; i < erwartet.size(); ++i) {
        EXPECT_EQ(t.journal.zeilen[static_cast<qsizetype>(i)], erwartet[i].first);
        EXPECT_EQ(t.journal.stufen[i], erwartet[i].second) << erwartet[i].first.toStdString();
    }
}

TEST_F(Wiederkehr, WithoutRetryServicesTheLinkShowsFailedAndWaitsForAReset) {
    m.d.wecker = nullptr;
    m.d.wacht = nullptr;
    geraetWeg();
    Schnittstelle(m, 1);
    EXPECT_EQ(t.ansicht.zustand, Z::Gestoert);
    geraetDa();
    frm1_cmd4_Click(m);
    EXPECT_TRUE(m.leitung->PortOffen());
}

TEST_F(Wiederkehr, DefinitionThatDoesNotParseStillGetsXonXoffAndSaysSo) {
    m.s.ComDaten = QStringLiteral("|1|9600|x,8,1|");
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(t.ansicht.grund, QStringLiteral("Parameter nicht übernommen: 9600,x,8,1"));
    EXPECT_EQ(log().filter(QStringLiteral("Parameter nicht übernommen: 9600,x,8,1")).size(), 1);
    EXPECT_EQ(t.seriell.zustand.BaudRate, 0u) << "no line settings: the line keeps its speed";
    EXPECT_TRUE(t.seriell.zustand.fOutX);
    EXPECT_TRUE(t.seriell.zustand.fInX);
    EXPECT_EQ(acks(), 1);
}

// A line setting the driver refuses (a rate a 16550 cannot make) keeps the port open and
// greeted, as every other result of the configuration, and says why where it is seen: the
// message line, the debug log and the journal's line of the open. Only a device that is no
// serial line at all (ENOTTY) is failure 15 with its box.
TEST_F(Wiederkehr, ALineSettingTheDriverRefusesKeepsThePortOpenAndSaysWhy) {
    m.s.ComDaten = QStringLiteral("|1|12345|n,8,1|");
    t.seriell.zustandAntwort =
        PortErgebnis::Fehlschlag(EINVAL, QStringLiteral("/dev/ttyS1: Invalid argument"));
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    const QString grund =
        QStringLiteral("Parameter nicht übernommen: 12345,n,8,1 (/dev/ttyS1: Invalid argument)");
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(t.ansicht.grund, grund);
    EXPECT_EQ(log().filter(grund).size(), 1);
    EXPECT_EQ(t.journal.zeilen.filter(grund).size(), 1);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty()) << "no box";
    EXPECT_EQ(acks(), 1);
    EXPECT_TRUE(t.ansicht.an(Takt::Empfangsabfrage));
}

} // namespace
} // namespace ostra
