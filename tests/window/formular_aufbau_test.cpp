/*
 * Builds the windows out of prepared settings and checks what then stands on the controls, in the
 * settings in memory and in the files on disk. A test fills t.m.s, t.umgebung and the files first
 * and calls bauen() after that, since the build takes its values from them; the results are read
 * through t.ui() and t.fenster. Tables of cases make a new AufbauModul for each row, so no row
 * sees the windows or settings of the one before. The build may correct a value in memory, such as
 * Endzeichen or StartY, but must not write the settings back.
 */
#include "window/aufbau.h"

#include "startup/start.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::AufbauModul;

// One row of the end character table. eintrag is an index into frm1_Combo1 counted from 0, so the
// fallback to Return is 3.
struct EndzeichenFall {
    int endzeichen;
    int eintrag;
    int danach; // Endzeichen in memory afterwards
};

TEST(FormularAufbau, ChoosesTheEntryOfTheEndCharacterOrFallsBackToReturn) {
    // The first five rows are the characters of the list and keep their value; the others must end
    // at entry 3 with 13 in memory. Several only resemble a listed number, so the match has to be
    // on the whole value with its sign: 590 starts with 59, 100 with 10, 30 with 3, and -3 and -13
    // differ from a listed one in the sign alone.
    const EndzeichenFall faelle[] = {
        {3, 0, 3},  {9, 1, 9},   {10, 2, 10},  {13, 3, 13}, {59, 4, 59},  {0, 3, 13},   {7, 3, 13},
        {1, 3, 13}, {30, 3, 13}, {100, 3, 13}, {-3, 3, 13}, {-13, 3, 13}, {590, 3, 13}, {5, 3, 13},
    };
    for (const auto& f : faelle) {
        AufbauModul t;
        t.m.s.Endzeichen = f.endzeichen;
        t.bauen();
        EXPECT_EQ(t.ui().frm1_Combo1->currentIndex(), f.eintrag) << "Endzeichen " << f.endzeichen;
        EXPECT_EQ(t.m.s.Endzeichen, f.danach) << "Endzeichen " << f.endzeichen;
        // The fallback has to pick an entry that is there already; an unknown character must not
        // add a sixth.
        EXPECT_EQ(t.ui().frm1_Combo1->count(), 5);
    }
}

TEST(FormularAufbau, ListsTheFiveEndCharactersInOrderWithTheListLocked) {
    AufbauModul t;
    t.bauen();
    const QStringList erwartet = {QStringLiteral("03  ETX /ACOM"), QStringLiteral("09  Tabulator"),
                                  QStringLiteral("10  LineFeed"), QStringLiteral("13  Return"),
                                  QStringLiteral("59  Semikolon")};
    QStringList eintraege;
    for (int i = 0; i < t.ui().frm1_Combo1->count(); ++i)
        eintraege << t.ui().frm1_Combo1->itemText(i);
    EXPECT_EQ(eintraege, erwartet);
    // The ticked Option4 is the lock of this list: both states belong together, and unticking it
    // is what frees the list.
    EXPECT_FALSE(t.ui().frm1_Combo1->isEnabled());
    EXPECT_TRUE(t.ui().frm1_Option4->isChecked());
}

TEST(FormularAufbau, FallbackEndCharacterStaysInMemoryAndWritesNothing) {
    AufbauModul t;
    const QByteArray datei = "[OPTIONEN]\r\nEndzeichen=0\r\nHinweiston=-1\r\n";
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), datei);
    // Memory and file both start with 0, so a fallback written back as 13 would change the bytes
    // compared at the end.
    t.m.s.Endzeichen = 0;
    t.m.s.Hinweiston = true;
    t.linkSetzen(true); // even an open link gets no ACK button from the fallback
    t.bauen();
    EXPECT_EQ(t.m.s.Endzeichen, 13);
    EXPECT_EQ(t.ui().frm1_Combo1->currentText(), QStringLiteral("13  Return"));
    EXPECT_FALSE(t.ui().frm1_cmd3->isEnabled());
    EXPECT_EQ(t.lies(QStringLiteral("kunde/ostra_empf.ini")), datei);
}

TEST(FormularAufbau, AckButtonNeedsEtxAndAnOpenLink) {
    struct Fall {
        int endzeichen;
        bool portOffen;
        bool aktiv;
    };
    // Each condition fails once alone and once with the other: an open port does not help with 13,
    // nor 3 with a closed port.
    const Fall faelle[] = {{3, false, false}, {3, true, true}, {13, true, false}, {13, false, false}};
    for (const auto& f : faelle) {
        AufbauModul t;
        t.m.s.Endzeichen = f.endzeichen;
        t.linkSetzen(f.portOffen);
        t.bauen();
        EXPECT_EQ(t.ui().frm1_cmd3->isEnabled(), f.aktiv)
            << "Endzeichen " << f.endzeichen << ", port open " << f.portOffen;
    }
}

TEST(FormularAufbau, KeepsTheMainWindowBelowTheDebugWindow) {
    struct Fall {
        bool debug;
        double twips;
        int startY;
        int erwartetY; // twips
        int erwartetPixel;
    };
    // With Debug on, StartY is raised to at least 250 pixels, counted in twips: 249 * 15 = 3735
    // becomes 250 * 15 = 3750, while 6000 is low enough on the screen and stays. With Debug off
    // the value is kept, even 0. At 12 twips to a pixel the limit is 3000, so 3750 stays and 3750
    // / 12 = 312.5 rounds to pixel 313.
    const Fall faelle[] = {
        {true, 15, 249 * 15, 3750, 250},
        {true, 15, 250 * 15, 3750, 250},
        {true, 15, 100 * 15, 3750, 250},
        {true, 15, 0, 3750, 250},
        {true, 15, -300, 3750, 250},
        {true, 15, 6000, 6000, 400},
        {false, 15, 100 * 15, 1500, 100},
        {false, 15, 0, 0, 0},
        // 120 dots per inch: 12 twips to a pixel
        {true, 12, 249 * 12, 3000, 250},
        {true, 12, 3750, 3750, 313},
        // 110 dots per inch: 250 pixels are 3272.7 twips
        {true, 1440.0 / 110, 0, 3273, 250},
    };
    for (const auto& f : faelle) {
        AufbauModul t;
        t.umgebung.twipsX = t.umgebung.twipsY = f.twips;
        t.m.s.Debug = f.debug;
        t.m.s.StartX = 1500;
        t.m.s.StartY = f.startY;
        t.bauen();
        EXPECT_EQ(t.m.s.StartY, f.erwartetY) << "debug " << f.debug << ", StartY " << f.startY;
        // StartX has no lower limit and is only converted: 1500 twips are pixel 100 at 15 twips,
        // 125 at 12 and 115 at 110 dots per inch.
        EXPECT_EQ(t.fenster.frm1->pos(), QPoint(qRound(1500 / f.twips), f.erwartetPixel))
            << "debug " << f.debug << ", StartY " << f.startY;
    }
}

TEST(FormularAufbau, DebugOffBuildsNoDebugWindowAndKeepsTheOldLog) {
    AufbauModul t;
    t.schreibe(QStringLiteral("kunde/empfang/debug.geb"), "alte Zeile\r\n");
    t.bauen();
    // frm2 stays null without Debug, so code that uses the debug window has to expect that.
    EXPECT_EQ(t.fenster.frm2, nullptr);
    EXPECT_TRUE(t.ui().frm1_cmd5->isHidden());
    EXPECT_EQ(t.lies(QStringLiteral("kunde/empfang/debug.geb")), QByteArray("alte Zeile\r\n"));
}

TEST(FormularAufbau, DebugOnOpensTheDebugWindowAcrossTheScreenAndStartsANewLog) {
    AufbauModul t;
    t.schreibe(QStringLiteral("kunde/empfang/debug.geb"), "alte Zeile\r\n");
    t.m.s.Debug = true;
    t.m.s.BildschirmBreite = 1024;
    t.bauen();
    ASSERT_NE(t.fenster.frm2, nullptr);
    EXPECT_FALSE(t.ui().frm1_cmd5->isHidden());
    EXPECT_TRUE(t.fenster.frm2->isVisible());
    EXPECT_EQ(t.fenster.frm2->pos(), QPoint(0, 0));
    // The width follows BildschirmBreite: 1024 gives a window of 1019 and a list of 1007, the same
    // 12 pixels narrower as in the stored sizes 664 and 652. The heights stay as stored.
    EXPECT_EQ(t.fenster.frm2->width(), 1019);
    EXPECT_EQ(t.fenster.frm2->height(), 378);
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->geometry(), QRect(0, 0, 1007, 318));
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->count(), 0);
    // The old log is gone after the build, and no empty one takes its place; the file comes back
    // with the first entry.
    EXPECT_FALSE(QFileInfo::exists(t.debugLog()));
}

TEST(FormularAufbau, DebugOnWithoutAnOldLogIsNoFailure) {
    AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    ASSERT_NE(t.fenster.frm2, nullptr);
    EXPECT_FALSE(QFileInfo::exists(t.debugLog()));
    // Removing a log that does not exist must not reach the user as a message.
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(FormularAufbau, OptionenLocksTheOptionControls) {
    for (bool optionen : {false, true}) {
        AufbauModul t;
        t.m.s.Optionen = optionen;
        t.bauen();
        Ui::frm1& ui = t.ui();
        // Optionen set means locked, hence the negation: the controls can be used only while it is
        // false.
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui.frm1_Option1, ui.frm1_Option2, ui.frm1_Option3,
                                             ui.frm1_Option4, ui.frm1_Text25, ui.frm1_Text26, ui.frm1_Edit1})
            EXPECT_EQ(w->isEnabled(), !optionen)
                << w->objectName().toStdString() << ", Optionen " << optionen;
        // A locked lock cannot be cleared, so the list stays disabled.
        ui.frm1_Option4->click();
        // In Qt, click() on a disabled button does nothing, so with Optionen set Option4 stays
        // ticked and the list locked. With Optionen clear the click unticks it and the list
        // becomes usable.
        EXPECT_EQ(ui.frm1_Combo1->isEnabled(), !optionen) << "Optionen " << optionen;
    }
}

TEST(FormularAufbau, TicksTheOptionsFromTheSettingsWithoutWritingThem) {
    for (bool an : {false, true}) {
        AufbauModul t;
        t.m.s.Hinweiston = an;
        // NurZahlen runs against the other two, so a tick taken from the wrong setting shows in
        // either pass.
        t.m.s.NurZahlen = !an;
        t.m.s.AutomReset = an;
        t.bauen();
        EXPECT_EQ(t.ui().frm1_Option1->isChecked(), an);
        EXPECT_EQ(t.ui().frm1_Option2->isChecked(), !an);
        EXPECT_EQ(t.ui().frm1_Option3->isChecked(), an);
        EXPECT_EQ(t.m.s.AutomReset, an);
        EXPECT_FALSE(t.fenster.frm1->frm1_Timer1.isEnabled()); // the link sets it when the port opens
        // Setting a tick from code can set off the same signals as a click by the user; no
        // settings file may come of it.
        EXPECT_FALSE(QFileInfo::exists(t.einstellungen()));
    }
}

TEST(FormularAufbau, FillsTheStatusBarPanels) {
    struct Fall {
        const char* version;
        int behoerde;
        const char* panel1;
        const char* panel3;
    };
    // The version is shortened for the panel, 2.01.1007 to 2.01, while the shorter 2.0 stays whole
    // and an empty one leaves the bare V. Behoerde is shown as it is, also when negative.
    const Fall faelle[] = {{"2.01.1007", 0, "Kolmar V2.01", "ZielNr: 0"},
                           {"2.0", 5, "Kolmar V2.0", "ZielNr: 5"},
                           {"", -1, "Kolmar V", "ZielNr: -1"}};
    for (const auto& f : faelle) {
        AufbauModul t;
        t.m.l.Version = QString::fromUtf8(f.version);
        t.m.s.Behoerde = f.behoerde;
        t.bauen();
        Frm1& w = *t.fenster.frm1;
        ASSERT_EQ(w.panelAnzahl(), 4);
        EXPECT_EQ(w.panel(1)->text(), QString::fromUtf8(f.panel1));
        EXPECT_EQ(w.panel(2)->text(), QStringLiteral("Filter: 0"));
        EXPECT_EQ(w.panel(3)->text(), QString::fromUtf8(f.panel3));
        EXPECT_EQ(w.panel(4)->text(), QStringLiteral("Keine Befehle..."));
    }
    AufbauModul t;
    t.bauen();
    Frm1& w = *t.fenster.frm1;
    const QStringList tipps = {QStringLiteral("Aktuelle Version"), QStringLiteral("Filter Teilnehmer"),
                               QStringLiteral("Unterdrückung Zielrufnummer"),
                               QStringLiteral("Befehle an TK-System")};
    const int breiten[] = {300, 70, 70, 150};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(w.panel(n)->toolTip(), tipps[n - 1]) << "panel " << n;
        EXPECT_EQ(w.panel(n)->minimumSizeHint().width(), breiten[n - 1]) << "panel " << n;
        // The first panel may grow beyond its 300 pixels to take up spare room; the other three
        // keep exactly their width.
        EXPECT_GE(w.panel(n)->width(), breiten[n - 1]) << "panel " << n;
    }
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(w.panel(n)->width(), breiten[n - 1]) << "panel " << n;
    // Panels are numbered from 1 to panelAnzahl(); a number outside that gives a null pointer, not
    // the nearest panel.
    EXPECT_EQ(w.panel(0), nullptr);
    EXPECT_EQ(w.panel(5), nullptr);
}

TEST(FormularAufbau, ShowsTheSerialParametersRecordLengthAndMonthlyFile) {
    struct Fall {
        const char* comDaten;
        const char* text2;
    };
    // ComDaten holds port, speed and frame between bars. A missing field is shown as empty and no
    // default is put in: "|3|" has only the port and gives ": COM3 mit ,".
    const Fall faelle[] = {{"|1|9600|n,8,1|", ": COM1 mit 9600,n,8,1"},
                           {"|12|19200|e,7,2|", ": COM12 mit 19200,e,7,2"},
                           {"", ": COM mit ,"},
                           {"|3|", ": COM3 mit ,"}};
    for (const auto& f : faelle) {
        AufbauModul t;
        t.m.s.ComDaten = QString::fromUtf8(f.comDaten);
        t.m.s.Laenge = 120;
        t.bauen();
        EXPECT_EQ(t.ui().frm1_Text2->text(), QString::fromUtf8(f.text2));
        EXPECT_EQ(t.ui().frm1_Edit1->text(), QStringLiteral("120"));
    }
    AufbauModul kurz;
    kurz.m.s.EmpfangsPfad = Pfad("/k/e/");
    kurz.bauen();
    EXPECT_EQ(kurz.ui().frm1_Text4->text(), QStringLiteral(": /k/e/2026-07.geb"));
    // A folder named in Latin-1 shows its letters, as Windows-1252.
    AufbauModul latin1;
    // The literal is split after \xe4 because a hex escape takes in every hex digit that follows,
    // and the f and e of the name would count as such.
    latin1.m.s.EmpfangsPfad = Pfad("/Gr\xe4"
                                   "fe/e/");
    latin1.bauen();
    EXPECT_EQ(latin1.ui().frm1_Text4->text(), QStringLiteral(": /Gräfe/e/2026-07.geb"));

    // Six pixels to a character: 205 pixels hold 34 of them.
    AufbauModul lang;
    lang.m.s.EmpfangsPfad = Pfad("/ein/recht/langer/pfad/zum/kunden/mit/empfang/");
    lang.bauen();
    const QString ganz = QStringLiteral(": ") + lang.m.s.EmpfangsPfad.anzeige() + lang.m.s.MonatsDatei;
    const QString gezeigt = lang.ui().frm1_Text4->text();
    // Folders are dropped from the front and the file name is kept. The result has 29 characters;
    // with "kunden/" before "mit/" it would be 36, more than the 34 that fit.
    EXPECT_EQ(gezeigt, QStringLiteral(": /../mit/empfang/2026-07.geb"));
    EXPECT_LT(gezeigt.size(), ganz.size());
    EXPECT_TRUE(gezeigt.endsWith(QStringLiteral("2026-07.geb"))) << gezeigt.toStdString();
}

TEST(FormularAufbau, HidesTheFilterListAndFocusesTheExitButton) {
    AufbauModul t;
    t.bauen();
    EXPECT_TRUE(t.ui().frm1_List1->isHidden());
    EXPECT_TRUE(t.fenster.frm1->isVisible());
    // focusWidget() gives the child that has the focus within this window, so the check does not
    // depend on the window being the active one.
    EXPECT_EQ(t.fenster.frm1->focusWidget(), t.ui().frm1_cmd1);
    EXPECT_FALSE(t.fenster.frm1->isMinimized());
}

TEST(FormularAufbau, MinimisedStartStillTriesTheTrayAndGoesOn) {
    AufbauModul t;
    t.m.s.Minimiert = true;
    t.m.s.Debug = true;
    // The old log gives the build something to do after the tray; if it stopped there, this file
    // would still exist.
    t.schreibe(QStringLiteral("kunde/empfang/debug.geb"), "alt\r\n");
    t.bauen();
    EXPECT_TRUE(t.fenster.frm1->isMinimized());
    // The icon is added all the same, also where there is no notification area yet (the
    // offscreen platform), and the steps after it still run.
    EXPECT_EQ(t.fenster.trayIcons.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(t.debugLog()));
    EXPECT_EQ(t.fenster.frm1->focusWidget(), t.ui().frm1_cmd1);
}

// The windows' picture and icons are PNG: building them (the debug window too), which comes
// before the port's open and its ACK, loads no image plugin and no library of one (the style's
// own pictures come with the first paint, after the ACK). Each test runs in a process of its
// own under ctest; run together, an earlier test may have loaded one already.
TEST(FormularAufbau, TheWindowIconIsTheTrayImageAndNoImagePluginIsLoaded) {
    // /proc/self/maps lists the files mapped into the process, so a loaded plugin shows there by
    // its folder. Where it cannot be opened, the answer is false.
    const auto plugins = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll().contains("/imageformats/") : false;
    };
    const bool vorher = plugins();
    AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    // This check stands before the QImageReader below, so that nothing the reader loads can count
    // against the windows.
    if (!vorher) {
        EXPECT_FALSE(plugins()) << "an image plugin was loaded for the windows' pictures";
    }
    EXPECT_FALSE(t.ui().frm1_Bild->pixmap().isNull());
    // The pixels compiled in are the PNG's, as the PNG reader gives them.
    QImageReader png(QStringLiteral(OSTRA_QUELLEN "/src/window/ostra.png"), "png");
    // The expected picture goes through a QPixmap as well, so both sides have had the same pixel
    // conversion before they are compared.
    EXPECT_EQ(t.ui().frm1_Bild->pixmap().toImage(), QPixmap::fromImage(png.read()).toImage());
    EXPECT_FALSE(t.fenster.frm2->windowIcon().isNull());
    ASSERT_FALSE(t.fenster.frm1->frm1_iml1.isEmpty());
    EXPECT_FALSE(t.fenster.frm1->frm1_iml1.first().isNull());
    EXPECT_FALSE(t.fenster.frm1->windowIcon().isNull());
    // Equal cache keys mean one shared icon, not just two that look alike.
    EXPECT_EQ(t.fenster.frm1->windowIcon().cacheKey(), t.fenster.frm1->frm1_iml1.first().cacheKey());
}

} // namespace
} // namespace ostra
