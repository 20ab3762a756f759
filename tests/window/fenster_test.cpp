// The windows as the module's view: the link's state shows in one place.
#include "window/aufbau.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Fenster, TheLinkStateShowsInTheStatusLineTheMessageLineTheTipsAndTheTray) {
    test::AufbauModul t;
    t.m.s.Endzeichen = 3;
    t.bauen();
    EXPECT_TRUE(t.ui().frm1_Meldung->text().isEmpty());

    t.seriell.vorhanden.clear();
    Schnittstelle(t.m, 1);
    const QString grund = QStringLiteral("Gerät nicht vorhanden");
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 Fehler..."));
    EXPECT_EQ(t.ui().frm1_Text20->property("zustand").toString(), QStringLiteral("fehler"));
    EXPECT_EQ(t.ui().frm1_Text20->toolTip(), grund);
    EXPECT_EQ(t.ui().frm1_Meldung->text(), grund) << "the reason stands under the status line";
    EXPECT_EQ(t.fenster.trayTipp(), Fenster::TrayTipp + QStringLiteral("\nCOM1 Fehler...\n") + grund)
        << "the fixed text first and whole, then the status and the reason";
    EXPECT_TRUE(t.ui().frm1_Meldung->isVisibleTo(t.fenster.frm1.get()));
    EXPECT_GT(t.ui().frm1_Meldung->y(), t.ui().frm1_Text20->y());

    t.seriell.vorhanden = {QStringLiteral("com1")};
    Schnittstelle(t.m, 1);
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(t.ui().frm1_Text20->property("zustand").toString(), QStringLiteral("aktiv"));
    EXPECT_TRUE(t.ui().frm1_Text20->toolTip().isEmpty());
    EXPECT_TRUE(t.ui().frm1_Meldung->text().isEmpty()) << "an open link has nothing to explain";
    EXPECT_EQ(t.fenster.trayTipp(), Fenster::TrayTipp + QStringLiteral("\nCOM1 aktiv..."));
    EXPECT_TRUE(t.ui().frm1_cmd3->isEnabled());
    EXPECT_TRUE(t.fenster.frm1->frm1_Timer2.isEnabled());
}

TEST(Fenster, ALostDeviceShowsAsAFailedOpenWithItsReasonInTheMessageLineAndTheTray) {
    test::AufbauModul t;
    t.m.s.Endzeichen = 3;
    t.bauen();
    Schnittstelle(t.m, 1);
    ASSERT_TRUE(t.fenster.frm1->frm1_Timer2.isEnabled());
    const QString grund = QStringLiteral("/dev/ttyUSB0: Gerät getrennt (aufgelegt)");
    t.seriell.verloren = grund;
    frm1_Timer2_Timer(t.m); // the receive-poll tick
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 Fehler..."));
    EXPECT_EQ(t.ui().frm1_Text20->property("zustand").toString(), QStringLiteral("fehler"));
    EXPECT_EQ(t.ui().frm1_Meldung->text(), grund);
    EXPECT_TRUE(t.fenster.trayTipp().startsWith(Fenster::TrayTipp + QStringLiteral("\n")));
    EXPECT_TRUE(t.fenster.trayTipp().endsWith(QStringLiteral("COM1 Fehler...\n") + grund));
    EXPECT_FALSE(t.ui().frm1_cmd3->isEnabled());
    EXPECT_FALSE(t.fenster.frm1->frm1_Timer2.isEnabled());
}

// The Parameter line keeps its caption and text; its tip names where COMn leads, from the
// start and anew at each open, since the mapping may change while the module runs.
TEST(Fenster, TheParameterLinesTipNamesTheDeviceAtStartAndAtEachOpen) {
    test::AufbauModul t;
    t.seriell.ziel = QStringLiteral("/dev/ttyS0");
    t.bauen();
    EXPECT_EQ(t.ui().frm1_text1->text(), QStringLiteral("Parameter"));
    EXPECT_EQ(t.ui().frm1_Text2->text(), QStringLiteral(": COM1 mit 9600,n,8,1"));
    EXPECT_EQ(t.ui().frm1_Text2->toolTip(), QStringLiteral("COM1 → /dev/ttyS0"));
    EXPECT_EQ(t.ui().frm1_text1->toolTip(), QStringLiteral("COM1 → /dev/ttyS0"));

    t.seriell.ziel = QStringLiteral("/x/dosdevices/com1 → /dev/loop0: keine serielle Schnittstelle");
    t.seriell.vorhanden.clear();
    Schnittstelle(t.m, 1);
    EXPECT_EQ(t.ui().frm1_Text2->toolTip(), QStringLiteral("COM1 → ") + t.seriell.ziel);
    t.seriell.ziel = QStringLiteral("/dev/ttyUSB0");
    t.seriell.vorhanden = {QStringLiteral("com1")};
    Schnittstelle(t.m, 1);
    EXPECT_EQ(t.ui().frm1_Text2->toolTip(), QStringLiteral("COM1 → /dev/ttyUSB0"));
    EXPECT_EQ(t.ui().frm1_Text2->text(), QStringLiteral(": COM1 mit 9600,n,8,1"));
}

TEST(Fenster, ANoticeTakesTheMessageLineAndTheNextLinkChangeTakesItBack) {
    test::AufbauModul t;
    t.bauen();
    Schnittstelle(t.m, 1);
    ASSERT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 aktiv..."));

    t.fenster.hinweisZeigen(QStringLiteral("Einstellung nicht gespeichert"));
    EXPECT_EQ(t.ui().frm1_Meldung->text(), QStringLiteral("Einstellung nicht gespeichert"));
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 aktiv..."))
        << "the status line keeps its text";

    t.seriell.vorhanden.clear();
    frm1_cmd4_Click(t.m);
    EXPECT_EQ(t.ui().frm1_Meldung->text(), QStringLiteral("Gerät nicht vorhanden"));
}

TEST(Fenster, WhenTheWindowsGoTheModuleShowsNothingAndGoesOn) {
    test::TestModul t;
    {
        Fenster fenster(t.m);
        t.m.ansicht = &fenster;
        Formular_Aufbau(fenster, 0);
    }
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    Schnittstelle(t.m, 1); // no window to write to: no crash
    EXPECT_TRUE(t.m.leitung->PortOffen());
    EXPECT_FALSE(t.m.ansicht->hauptfensterOffen());
}

// Counts the paints of one widget and keeps the text it had at the last.
struct Malzaehler : QObject {
    QLabel* ziel;
    int anzahl = 0;
    QString text;
    explicit Malzaehler(QLabel* label) : ziel(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == ziel && e->type() == QEvent::Paint) {
            ++anzahl;
            text = ziel->text();
        }
        return false;
    }
};

// The Reset holds the window for its waits; "Reset..." must be on the screen before the first
// of them, painted on its own: nothing else that waits in the queue runs before the Reset
// lets the events run.
TEST(Fenster, TheResetPaintsItsStatusLineBeforeItsFirstWaitAndHandlesNoOtherEvent) {
    test::AufbauModul t;
    t.m.s.Endzeichen = 3;
    t.bauen();
    Schnittstelle(t.m, 1);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Malzaehler maler(t.ui().frm1_Text20);
    bool andereGelaufen = false;
    QObject lebensdauer; // the queued event goes with the test, run or not
    QTimer::singleShot(0, &lebensdauer, [&] { andereGelaufen = true; });
    int gemaltVorDemWarten = -1;
    QString textVorDemWarten;
    bool andereVorDemWarten = true;
    t.uhr.beimWarten = [&](int) {
        if (gemaltVorDemWarten >= 0)
            return;
        gemaltVorDemWarten = maler.anzahl;
        textVorDemWarten = maler.text;
        andereVorDemWarten = andereGelaufen;
    };
    frm1_cmd4_Click(t.m);
    EXPECT_GE(gemaltVorDemWarten, 1);
    EXPECT_EQ(textVorDemWarten, QStringLiteral("COM1 Reset..."));
    EXPECT_FALSE(andereVorDemWarten) << "an event from the queue ran before the Reset's waits";
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("COM1 aktiv..."));
}

} // namespace
} // namespace ostra
