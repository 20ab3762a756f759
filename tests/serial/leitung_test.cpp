// The link's one owner: every change of state shows once, with its text, its reason, the
// timers and the ACK button, whichever procedure caused it.
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

// One expected picture of the link: the state and status text, then whether a reason is shown,
// whether the two timers run and whether the ACK button is enabled.
struct Bild {
    Verbindungszustand zustand;
    const char* status;
    bool grund; // a reason is shown
    bool taeglich;
    bool abfrage;
    bool ack;
};

// Compares the window with the expected picture and also with the link object, so a state that
// changed in one but not in the other fails here. The text in fall names the scene in the failure
// message.
void pruefen(const TestModul& t, const Bild& b, const char* fall) {
    EXPECT_EQ(t.ansicht.zustand, b.zustand) << fall;
    EXPECT_EQ(t.m.leitung->zustand(), b.zustand) << fall;
    EXPECT_EQ(t.ansicht.status, QString::fromLatin1(b.status)) << fall;
    EXPECT_EQ(!t.ansicht.grund.isEmpty(), b.grund) << fall << ": " << t.ansicht.grund.toStdString();
    EXPECT_EQ(t.ansicht.grund, t.m.leitung->grund()) << fall;
    EXPECT_EQ(t.ansicht.an(Takt::TaeglicherReset), b.taeglich) << fall;
    EXPECT_EQ(t.ansicht.an(Takt::Empfangsabfrage), b.abfrage) << fall;
    EXPECT_EQ(t.ansicht.ackFrei, b.ack) << fall;
}

// Changes the module in place and hands back the same reference, so the call can be chained. It
// has to run before the port is opened, since the open reads these settings. AutomReset is on
// here, which is why the daily timer is expected to run in most scenes.
TestModul& vorbereitet(TestModul& t) {
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    t.m.s.Endzeichen = 3;
    t.m.s.AutomReset = true;
    return t;
}

TEST(Leitung, EveryWayTheLinkChangesShowsOnceWithItsReason) {
    using Z = Verbindungszustand;
    {
        TestModul t;
        Schnittstelle(vorbereitet(t).m, 1);
        pruefen(t, {Z::Offen, "COM1 aktiv...", false, true, true, true}, "open");
        // Counts the status changes, not just the last text: an intermediate status during a plain
        // open would make this 2.
        EXPECT_EQ(t.ansicht.statusVerlauf.size(), 1);
    }
    {
        TestModul t;
        vorbereitet(t).seriell.vorhanden.clear();
        Schnittstelle(t.m, 1);
        pruefen(t, {Z::WartetAufNeuversuch, "COM1 Fehler...", true, true, false, false}, "failed open");
        EXPECT_EQ(t.ansicht.grund, QStringLiteral("Gerät nicht vorhanden")) << "the port's own reason";
    }
    {
        TestModul t;
        // Here the device can be opened but turns out not to be a serial line, so unlike the scene
        // before there is a handle that has to be given back.
        vorbereitet(t).seriell.keinTerminal = true;
        Schnittstelle(t.m, 1);
        pruefen(t, {Z::WartetAufNeuversuch, "COM1 Fehler...", true, true, false, false}, "no serial line");
        EXPECT_EQ(t.m.leitung->PortHandle(), -1) << "the device was let go";
    }
    {
        TestModul t;
        Schnittstelle(vorbereitet(t).m, 1);
        Schnittstelle(t.m, 2);
        // A wanted close also stops the daily timer, while a failed open leaves it running.
        pruefen(t, {Z::Geschlossen, "COM1 inaktiv!", false, false, false, false}, "closed");
    }
    {
        TestModul t;
        Schnittstelle(vorbereitet(t).m, 1);
        QString waehrend;
        Verbindungszustand zustandWaehrend = Z::Offen;
        // The hook runs while the Reset is under way, the one moment at which its intermediate
        // state can be seen. The captured state starts as Offen, so a hook that is never called
        // fails the check below.
        t.oberflaeche.beiEreignissen = [&] {
            waehrend = t.ansicht.status;
            zustandWaehrend = t.m.leitung->zustand();
            EXPECT_FALSE(t.ansicht.ackFrei);
            EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
            EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset)) << "the daily timer goes on";
        };
        frm1_cmd4_Click(t.m);
        EXPECT_EQ(waehrend, QStringLiteral("COM1 Reset..."));
        EXPECT_EQ(zustandWaehrend, Z::Zuruecksetzen);
        pruefen(t, {Z::Offen, "COM1 aktiv...", false, true, true, true}, "after the Reset");
    }
}

TEST(Leitung, AckResultShowsInTheStatusLineAndLeavesTheStateAlone) {
    TestModul t;
    Schnittstelle(vorbereitet(t).m, 1);
    frm1_cmd3_Click(t.m);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("ACK gesendet."));
    EXPECT_EQ(t.m.leitung->zustand(), Verbindungszustand::Offen);

    t.seriell.angehalten = true; // the byte does not go out
    frm1_cmd3_Click(t.m);
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 ACK nicht gesendet!"));
    // Window and link differ on purpose at this point, so pruefen, which wants them equal, cannot
    // be used.
    EXPECT_EQ(t.ansicht.zustand, Verbindungszustand::Gestoert) << "it looks like a fault";
    EXPECT_EQ(t.m.leitung->zustand(), Verbindungszustand::Offen) << "but the link is still open";
}

TEST(Leitung, SignOffGoesInTheOrderTheTelephoneSystemExpectsOnceAndNothingOpensAfterIt) {
    TestModul t;
    Schnittstelle(vorbereitet(t).m, 1);
    // Window and port now write to one list, which makes the order between timers, status text and
    // port calls checkable.
    t.ansicht.protokoll = &t.protokoll;
    t.protokoll.clear();
    t.m.leitung->abmelden(QStringLiteral("Programmende bestätigt"));
    // SI (0x0f) has to be written while DTR is still on and the port still open, so both drop
    // after it.
    EXPECT_EQ(t.protokoll, (QStringList{"Takt 1 aus", "Takt 2 aus", "Status COM1 inaktiv!", "lwrite 0f",
                                        "DTR aus", "schliessen"}));
    EXPECT_FALSE(t.m.leitung->PortOffen());
    EXPECT_EQ(t.m.leitung->PortHandle(), -1);
    EXPECT_EQ(t.journal.zeilen.last(), QStringLiteral("COM1 abgemeldet: Programmende bestätigt"));

    t.protokoll.clear();
    t.m.leitung->abmelden(QStringLiteral("noch einmal"));
    EXPECT_TRUE(t.protokoll.isEmpty()) << "a link signed off is not signed off twice";

    // A link that was down at the sign-off: its retries end with it.
    TestModul unten;
    vorbereitet(unten).seriell.vorhanden.clear();
    Schnittstelle(unten.m, 1);
    // Without a retry pending here, the check that the sign-off cancels it would prove nothing.
    ASSERT_TRUE(unten.wecker.gestellt());
    unten.m.leitung->abmelden(QStringLiteral("Signal SIGTERM"));
    EXPECT_FALSE(unten.wecker.gestellt());
    EXPECT_FALSE(unten.wacht.aktiv);
    EXPECT_TRUE(unten.seriell.gesendet.isEmpty());
}

// Gestoert and WartetAufNeuversuch share one text, so the status line alone cannot tell them
// apart; tests have to look at the state as well.
TEST(Leitung, EveryStateHasItsStatusText) {
    const std::pair<Verbindungszustand, const char*> faelle[] = {
        {Verbindungszustand::Geschlossen, "COM7 inaktiv!"},
        {Verbindungszustand::Offen, "COM7 aktiv..."},
        {Verbindungszustand::Gestoert, "COM7 Fehler..."},
        {Verbindungszustand::Zuruecksetzen, "COM7 Reset..."},
        {Verbindungszustand::WartetAufNeuversuch, "COM7 Fehler..."},
    };
    for (const auto& [zustand, text] : faelle)
        EXPECT_EQ(Leitung::statusText(zustand, QStringLiteral("COM7")), QString::fromLatin1(text));
}

} // namespace
} // namespace ostra
