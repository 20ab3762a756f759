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
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.v.PortOffen);
    frm1_Timer2_Timer(m);
    EXPECT_EQ(t.ansicht.zustand, Z::Offen) << "a good link stays as it is";
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06", 1)) << "the watch writes nothing";

    geraetWeg();
    frm1_Timer2_Timer(m);
    EXPECT_FALSE(m.v.PortOffen);
    EXPECT_EQ(m.v.PortHandle, -1);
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
    const auto& wacht = t.wacht.verzeichnisse;
    EXPECT_EQ(std::count(wacht.begin(), wacht.end(), m.s.BasisPfad / "dosdevices"), 1);
    EXPECT_EQ(std::count(wacht.begin(), wacht.end(), Pfad("/dev")), 1);
    EXPECT_EQ(t.wecker.gestellt_.back(), Leitung::ErsterAbstand);

    // Still gone at the first retry: one more attempt, no box, the wait doubles.
    t.wecker.vorstellen(2000);
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    EXPECT_EQ(t.wecker.gestellt_.back(), 4000);

    geraetDa();
    t.wacht.melden(); // the device's name appears
    EXPECT_TRUE(m.v.PortOffen);
    EXPECT_EQ(acks(), 2);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(t.ansicht.grund.isEmpty());
    EXPECT_FALSE(t.wecker.gestellt()) << "no retry left over";
    EXPECT_FALSE(t.wacht.aktiv);
    EXPECT_EQ(
        t.journal.zeilen,
        (QStringList{"COM1 geöffnet (9600,n,8,1)", "COM1 verloren: /dev/pts/9: Gerät getrennt (aufgelegt)",
                     "COM1 nicht geöffnet: Gerät nicht vorhanden", "COM1 wieder verbunden (9600,n,8,1)"}));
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

    // A minute later the adapter is plugged in: picked up at the change, not at the next wait.
    t.wecker.vorstellen(30000);
    geraetDa();
    t.wacht.melden();
    EXPECT_TRUE(m.v.PortOffen);
    EXPECT_EQ(acks(), 1);
}

// The directories watched for the device to come back are found by their bytes and as the
// installation spells them: a program directory named in Latin-1 with DOSDEVICES/COM1, whose
// link leads into a folder of devices. Looked at through a decoded name, the link would not
// be found and the folder it leads into not watched.
TEST_F(Wiederkehr, TheWatchedDirectoriesAreFoundByTheirBytes) {
    const Pfad basis = m.s.BasisPfad / "Gr\xe4"
                                       "fe";
    const Pfad geraete = m.s.BasisPfad / "ger\xe4te";
    for (const Pfad& ordner : {basis, basis / "DOSDEVICES", geraete})
        ASSERT_EQ(::mkdir(ordner.c_str(), 0755), 0) << ordner.anzeige().toStdString();
    ASSERT_EQ(::symlink((geraete / "adapter").c_str(), (basis / "DOSDEVICES/COM1").c_str()), 0);
    m.s.BasisPfad = basis;
    EXPECT_EQ(Leitung(m).wachVerzeichnisse(),
              (std::vector<Pfad>{basis / "DOSDEVICES", Pfad("/dev"), geraete}));
    // QTemporaryDir cannot name what it would have to remove.
    for (const Pfad& ordner : {basis, geraete})
        std::filesystem::remove_all(ordner.bytes().toStdString());
}

TEST_F(Wiederkehr, BusyPortIsRetriedTheSameWay) {
    t.seriell.vorhanden.clear(); // as good as held by another: the open fails
    Schnittstelle(m, 1);
    t.wecker.vorstellen(2000 + 4000);
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    geraetDa(); // the other holder ends; nothing in the directories changes
    t.wecker.vorstellen(8000);
    EXPECT_TRUE(m.v.PortOffen);
}

// 100 appearances in a minute: the device is there for 300 ms, gone for 300 ms. Each loss
// doubles the wait before the next open, so the ACKs thin out; nothing is held twice.
TEST_F(Wiederkehr, FlappingDeviceIsNotGreetedFasterThanTheWaitsAllow) {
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
    ASSERT_GE(ackZeiten.size(), 3u);
    EXPECT_LE(ackZeiten.size(), 7u) << "2, 4, 8, 16, 32 s between the greetings in a minute";
    int64_t mindestens = 2000;
    for (size_t i = 1; i < ackZeiten.size(); ++i) {
        EXPECT_GE(ackZeiten[i] - ackZeiten[i - 1], mindestens) << "ACK " << i;
        mindestens = std::min<int64_t>(mindestens * 2, Leitung::LaengsterAbstand);
    }
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST_F(Wiederkehr, LinkThatHeldForAMinuteStartsTheWaitsAfresh) {
    Schnittstelle(m, 1);
    for (int runde = 0; runde < 3; ++runde) {
        geraetWeg();
        frm1_Timer2_Timer(m);
        EXPECT_EQ(t.wecker.gestellt_.back(), 2000) << "round " << runde;
        geraetDa();
        t.wecker.vorstellen(2000);
        ASSERT_TRUE(m.v.PortOffen);
        t.wecker.vorstellen(Leitung::HaeltNach);
    }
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
    EXPECT_TRUE(m.v.PortOffen);
}

TEST_F(Wiederkehr, FailedNightlyReopenKeepsTheDailyTimerAndTheNextNightWorks) {
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    t.uhr.zeit = QTime(3, 0, 3);
    geraetWeg();
    frm1_Timer1_Timer(m); // the adapter is missing at 03:00
    EXPECT_FALSE(m.v.PortOffen);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 Fehler..."));

    // Retries stop for the test: the next night alone must bring the link back.
    Leitung(m).neuversuchAnhalten(false);
    geraetDa();
    t.uhr.zeit = QTime(2, 59, 3);
    frm1_Timer1_Timer(m);
    EXPECT_FALSE(m.v.PortOffen);
    t.uhr.zeit = QTime(3, 0, 3);
    frm1_Timer1_Timer(m);
    EXPECT_TRUE(m.v.PortOffen);
    EXPECT_EQ(acks(), 2);
}

TEST_F(Wiederkehr, TrappedFailureInTheResetKeepsTheDailyTimerAndRetries) {
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    t.seriell.wirftIn = QStringLiteral("EscapeCommFunction");
    frm1_cmd4_Click(m);
    EXPECT_FALSE(m.v.PortOffen);
    EXPECT_EQ(m.v.PortHandle, -1);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));
    EXPECT_EQ(t.ansicht.zustand, Z::WartetAufNeuversuch);
    t.wecker.vorstellen(2000);
    EXPECT_TRUE(m.v.PortOffen);
}

TEST_F(Wiederkehr, QuietSignOffThatNoEndFollowsBringsTheLinkBackAfterAMinute) {
    m.s.NoWarn = true;
    Schnittstelle(m, 1);
    bool abbrechen = false;
    frm1_QueryEndSession(m, abbrechen);
    EXPECT_FALSE(m.v.PortOffen);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06\x0f", 2));
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 inaktiv!"));
    EXPECT_EQ(t.ansicht.trayEntfernt, 1);
    t.wecker.vorstellen(59000);
    EXPECT_FALSE(m.v.PortOffen) << "the end may still come";
    EXPECT_EQ(t.ansicht.trayGezeigt, 0);
    t.wecker.vorstellen(1000);
    EXPECT_TRUE(m.v.PortOffen);
    EXPECT_EQ(t.ansicht.trayGezeigt, 1) << "the icon comes back with the link";
    EXPECT_EQ(acks(), 2);
    EXPECT_EQ(t.journal.zeilen.mid(1, 1), QStringList{"COM1 abgemeldet"});
    EXPECT_EQ(t.journal.zeilen.last(), QStringLiteral("COM1 geöffnet (9600,n,8,1)"));

    // The same, and the end does come: nothing opens again.
    frm1_QueryEndSession(m, abbrechen);
    m.l.ProgrammEnde = true;
    t.wecker.vorstellen(120000);
    EXPECT_FALSE(m.v.PortOffen);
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
    ASSERT_TRUE(m.v.PortOffen);
    t.seriell.keinTerminal = true; // and the fault comes again later: a new fault, a new box
    geraetWeg();
    frm1_Timer2_Timer(m);
    geraetDa();
    t.wecker.vorstellen(2000);
    EXPECT_EQ(t.oberflaeche.meldungen.size(), 2u);
}

TEST_F(Wiederkehr, EveryChangeOfTheLinkIsOneJournalLine) {
    m.d.wacht = nullptr; // without the directory watch the timer alone brings it back
    Schnittstelle(m, 1);
    frm1_cmd4_Click(m);
    frm1_Timer2_Timer(m);
    geraetWeg(QStringLiteral("weg"));
    frm1_Timer2_Timer(m);
    frm1_Timer2_Timer(m);
    t.wecker.vorstellen(2000);
    geraetDa();
    t.wecker.vorstellen(4000);
    Schnittstelle(m, 2);
    EXPECT_EQ(t.journal.zeilen,
              (QStringList{"COM1 geöffnet (9600,n,8,1)", "COM1 Reset", "COM1 geöffnet (9600,n,8,1)",
                           "COM1 verloren: weg", "COM1 nicht geöffnet: Gerät nicht vorhanden",
                           "COM1 wieder verbunden (9600,n,8,1)", "COM1 abgemeldet"}));
    m.s.Debug = false;
    EXPECT_FALSE(t.journal.zeilen.isEmpty()) << "the journal does not need the debug log";
}

TEST_F(Wiederkehr, WithoutRetryServicesTheLinkShowsFailedAndWaitsForAReset) {
    m.d.wecker = nullptr;
    m.d.wacht = nullptr;
    geraetWeg();
    Schnittstelle(m, 1);
    EXPECT_EQ(t.ansicht.zustand, Z::Gestoert);
    geraetDa();
    frm1_cmd4_Click(m);
    EXPECT_TRUE(m.v.PortOffen);
}

TEST_F(Wiederkehr, DefinitionThatDoesNotParseStillGetsXonXoffAndSaysSo) {
    m.s.ComDaten = QStringLiteral("|1|9600|x,8,1|");
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.v.PortOffen);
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
    ASSERT_TRUE(m.v.PortOffen);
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
