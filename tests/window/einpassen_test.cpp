// Values shown whole where there is room, and a window that stays within its screen.
#include "window/aufbau.h"

#include "window/statuszeile.h"
#include "window/wertanzeige.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <climits>

namespace ostra {
namespace {

int Schirmbreite(const QWidget& w) {
    return w.screen()->availableGeometry().width();
}

// A panel shows its text whole when the label is at least as wide as the text wants.
void ZeigtGanz(const Wertanzeige& w) {
    EXPECT_FALSE(w.gekuerzt()) << w.objectName().toStdString();
    EXPECT_GE(w.width(), w.sizeHint().width())
        << w.objectName().toStdString() << ": " << w.gezeigt().toStdString();
    EXPECT_GE(w.width(), w.fontMetrics().horizontalAdvance(w.volltext())) << w.objectName().toStdString();
}

TEST(Einpassen, PanelsGrowToTheirTextAndNeverBelowTheirWidth) {
    test::AufbauModul t;
    t.m.s.Behoerde = INT_MIN;
    t.bauen();
    t.fenster.panelSetzen(2, QStringLiteral("Filter: 1000000"));
    QApplication::processEvents();
    Frm1& f = *t.fenster.frm1;
    EXPECT_EQ(f.panel(3)->text(), QStringLiteral("ZielNr: -2147483648"));
    const int breiten[] = {300, 70, 70, 150};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        ZeigtGanz(*f.panel(n));
        EXPECT_GE(f.panel(n)->width(), breiten[n - 1]);
    }
    EXPECT_GT(f.panel(2)->width(), 70);
    EXPECT_GT(f.panel(3)->width(), 70);
    // Back to a short text, the panel is back at its width.
    t.fenster.panelSetzen(2, QStringLiteral("Filter: 3"));
    QApplication::processEvents();
    EXPECT_EQ(f.panel(2)->minimumSizeHint().width(), 70);
    EXPECT_LE(f.frameGeometry().width(), Schirmbreite(f));
}

// The values of an open change together; the window fits itself to them by the time the open
// is done, without a turn of the event loop: here a notice of a definition the port did not take,
// wrapped to several lines.
TEST(Einpassen, AnOpenFitsTheWindowToItsValuesBeforeItIsDone) {
    test::AufbauModul t;
    t.m.s.Endzeichen = 3;
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1") + QString(241, QLatin1Char('x')) + QStringLiteral("|");
    t.bauen();
    QApplication::processEvents();
    Frm1& f = *t.fenster.frm1;
    const int vorher = f.height();
    Schnittstelle(t.m, 1);
    EXPECT_EQ(t.seriell.gesendet, QByteArray("\x06"));
    Meldungszeile* meldung = f.ui.frm1_Meldung;
    ASSERT_TRUE(meldung->text().startsWith(QStringLiteral("Parameter nicht übernommen: ")));
    EXPECT_GT(f.height(), vorher);
    EXPECT_GE(meldung->height(), meldung->heightForWidth(meldung->width()));
    EXPECT_LE(f.frameGeometry().width(), Schirmbreite(f));
}

TEST(Einpassen, ALongParameterTextIsShortenedSoTheWindowStaysOnItsScreen) {
    test::AufbauModul t;
    // 254 characters of ComDaten, as a customer's file may hold them.
    t.m.s.ComDaten =
        QStringLiteral("|1|9600|n,8,1") + QString(254 - 13, QLatin1Char('x')) + QStringLiteral("|");
    ASSERT_EQ(t.m.s.ComDaten.size(), 255);
    t.bauen();
    QApplication::processEvents();
    Frm1& f = *t.fenster.frm1;
    Wertanzeige& parameter = *t.ui().frm1_Text2;
    EXPECT_LE(f.frameGeometry().width(), Schirmbreite(f));
    EXPECT_TRUE(parameter.gekuerzt());
    EXPECT_TRUE(parameter.gezeigt().endsWith(QStringLiteral("…"))) << parameter.gezeigt().toStdString();
    EXPECT_TRUE(parameter.gezeigt().startsWith(QStringLiteral(": COM1 mit 9600,n,8,1xx")));
    EXPECT_TRUE(parameter.volltext().endsWith(QStringLiteral("xxx")));
    EXPECT_EQ(parameter.accessibleDescription(), Wertanzeige::Wert(parameter.volltext()))
        << "a screen reader hears the whole value";
    EXPECT_GE(parameter.width(), parameter.sizeHint().width()) << "the shortened text itself is not clipped";
    // What does not stand in the too-wide row keeps its whole text.
    for (int n = 1; n <= 4; ++n)
        ZeigtGanz(*f.panel(n));
    ZeigtGanz(*t.ui().frm1_Text4);

    // A short text shows whole again, and the window gives back the room.
    parameter.setText(QStringLiteral(": COM1 mit 9600,n,8,1"));
    QApplication::processEvents();
    EXPECT_FALSE(parameter.gekuerzt());
    EXPECT_LT(f.minimumSizeHint().width(), Schirmbreite(f) / 2 + 400);
}

// From where the frame stands: a stored place on the screen is kept, and the long value is
// cut so that the frame ends at the right edge of the screen's free area, not beyond it.
TEST(Einpassen, ALongValueIsCutSoTheFrameEndsAtTheRightEdgeFromWhereItStands) {
    test::AufbauModul t;
    t.m.s.ComDaten =
        QStringLiteral("|1|9600|n,8,1") + QString(254 - 13, QLatin1Char('x')) + QStringLiteral("|");
    t.m.s.StartX = 600; // 40 px
    t.m.s.StartY = 600;
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    QTest::qWait(200);
    const QRect flaeche = f.screen()->availableGeometry();
    EXPECT_EQ(f.frameGeometry().left(), flaeche.left() + 40) << "the stored place, not pulled";
    EXPECT_LE(f.frameGeometry().right(), flaeche.right());
    EXPECT_TRUE(t.ui().frm1_Text2->gekuerzt());
}

// A window manager still framing the window as it was shown may answer the fit that came
// meanwhile with the width from before: the frame is fitted to the screen again.
TEST(Einpassen, AWidthFromBeforeTheFitIsFittedAgain) {
    test::AufbauModul t;
    t.m.s.ComDaten =
        QStringLiteral("|1|9600|n,8,1") + QString(254 - 13, QLatin1Char('x')) + QStringLiteral("|");
    t.m.s.StartX = 30000;
    t.m.s.StartY = 90000; // far below and right of the screen: pulled onto it
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    QTest::qWait(200);
    const QRect flaeche = f.screen()->availableGeometry();
    ASSERT_LE(f.frameGeometry().width(), flaeche.width());
    const int rand = f.frameGeometry().width() - f.width();
    f.resize(flaeche.width() - rand + 1, f.height()); // as the window was shown, before its frame
    QTest::qWait(100);
    EXPECT_LE(f.frameGeometry().width(), flaeche.width());
    EXPECT_GE(f.frameGeometry().left(), flaeche.left());
    EXPECT_TRUE(t.ui().frm1_Text2->gekuerzt());
}

// A full-screen window has the size its window manager gives it, frame or no frame: it is not
// fitted back into the room a framed window would have.
TEST(Einpassen, AFullScreenWindowKeepsTheSizeItIsGiven) {
    test::AufbauModul t;
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    QTest::qWait(200);
    ASSERT_GT(f.frameGeometry().width(), f.width()) << "framed";
    f.showFullScreen();
    QTest::qWait(100);
    EXPECT_TRUE(f.isFullScreen());
    EXPECT_EQ(f.width(), f.screen()->geometry().width());
}

// The warning look (bold, in a padded band) of a message that stays the same, as when a link
// that failed comes back with the same reason: the window grows to the lines it takes then,
// and gives the room back when the look goes.
TEST(Einpassen, TheWarningLookOfTheSameMessageGetsTheLinesItTakes) {
    test::AufbauModul t;
    t.bauen();
    QApplication::processEvents();
    Frm1& f = *t.fenster.frm1;
    Meldungszeile& meldung = *f.ui.frm1_Meldung;
    QString grund = QStringLiteral("Parameter nicht übernommen:");
    while (grund.size() < 400)
        grund += QStringLiteral(" 9600,x,8,1");
    t.fenster.verbindungZeigen(Verbindungszustand::Gestoert, QStringLiteral("COM1 Fehler..."), grund);
    QApplication::processEvents();
    const int schlicht = meldung.heightForWidth(meldung.width());
    const int vorher = f.height();
    ASSERT_GE(meldung.height(), schlicht);
    t.fenster.verbindungZeigen(Verbindungszustand::Offen, QStringLiteral("COM1 aktiv..."), grund);
    ASSERT_TRUE(meldung.warnung());
    ASSERT_GT(meldung.heightForWidth(meldung.width()), schlicht) << "bold and padded, it takes more lines";
    QApplication::processEvents();
    EXPECT_GE(meldung.height(), meldung.heightForWidth(meldung.width())) << "every line shows";
    t.fenster.verbindungZeigen(Verbindungszustand::Gestoert, QStringLiteral("COM1 Fehler..."), grund);
    QApplication::processEvents();
    EXPECT_EQ(f.height(), vorher);
}

TEST(Einpassen, ALongCommandInItsPanelAndALongPathStayOnTheScreenToo) {
    test::AufbauModul t;
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    const QString befehl = QStringLiteral("Sende (300): ") + QString(300, QLatin1Char('A'));
    t.fenster.panelSetzen(4, befehl);
    t.fenster.feldSetzen(Anzeigefeld::Datei, QStringLiteral(": /") + QString(200, QLatin1Char('d')) +
                                                 QStringLiteral("/2026-07.geb"));
    QApplication::processEvents();
    EXPECT_LE(f.frameGeometry().width(), Schirmbreite(f));
    EXPECT_TRUE(f.panel(4)->gekuerzt());
    EXPECT_EQ(f.panel(4)->volltext(), befehl);
    for (int n = 1; n <= 3; ++n)
        ZeigtGanz(*f.panel(n));
    ZeigtGanz(*t.ui().frm1_Text2);
    for (Wertanzeige* w : f.findChildren<Wertanzeige*>())
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " is clipped";
}

TEST(Einpassen, ANoticeWithALongPathWrapsInsteadOfWideningTheWindow) {
    test::AufbauModul t;
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    const QString pfad =
        QStringLiteral("/") + QString(180, QLatin1Char('k')) + QStringLiteral("/hilfe/ostra-empfang.html");
    t.fenster.hinweisZeigen(
        QStringLiteral("Die Hilfe lässt sich nicht öffnen: die Hilfedatei fehlt (%1)").arg(pfad));
    QApplication::processEvents();
    EXPECT_LE(f.frameGeometry().width(), Schirmbreite(f));
    Meldungszeile* meldung = f.ui.frm1_Meldung;
    EXPECT_GE(meldung->width(), meldung->minimumSizeHint().width());
    EXPECT_GE(meldung->height(), meldung->heightForWidth(meldung->width())) << "the notice shows whole";
    EXPECT_TRUE(meldung->text().endsWith(pfad + QStringLiteral(")"))) << "the text as it was given";
    EXPECT_EQ(Meldungszeile::Umbrechbar(QStringLiteral("/a/b/")), QStringLiteral("/\u200Ba/\u200Bb/"));
    EXPECT_EQ(Meldungszeile::Umbrechbar(QStringLiteral("ohne / mit/")), QStringLiteral("ohne / mit/"));
    const QString lauf = Meldungszeile::Umbrechbar(QString(85, QLatin1Char('k')));
    EXPECT_EQ(lauf, QString(40, QLatin1Char('k')) + QChar(0x200B) + QString(40, QLatin1Char('k')) +
                        QChar(0x200B) + QString(5, QLatin1Char('k')));
}

// A stored position below the screen is pulled onto it for the run, by the frame as it ends
// up: when the window grows after it was placed, it is placed anew, until a person moves it.
TEST(Einpassen, AWindowPulledOntoTheScreenIsPlacedAnewWhenItGrows) {
    test::AufbauModul t;
    t.m.s.StartX = 1500;  // 100 px
    t.m.s.StartY = 90000; // 6000 px, far below the screen
    t.bauen();
    Frm1& f = *t.fenster.frm1;
    QTest::qWait(200); // the frame is known after the window manager's (here: the platform's) framing
    const QRect flaeche = f.screen()->availableGeometry();
    EXPECT_EQ(f.frameGeometry().bottom(), flaeche.bottom()) << "pulled up as far as it fits";
    // The layout settles on a taller window (as fonts and style sheets do after the show).
    const int vorher = f.height();
    f.resize(f.width(), vorher + 40);
    QTest::qWait(100);
    ASSERT_EQ(f.height(), vorher + 40);
    EXPECT_EQ(f.frameGeometry().bottom(), flaeche.bottom()) << "placed anew for its new size";
    EXPECT_FALSE(f.verschoben());

    // Moved by a person: it stays where it was put, also when it changes its size.
    f.windowHandle()->setPosition(f.windowHandle()->position() - QPoint(0, 200));
    QTest::qWait(50);
    ASSERT_TRUE(f.verschoben());
    const QPoint dort = f.frameGeometry().topLeft();
    f.resize(f.width(), f.height() + 40);
    QTest::qWait(100);
    EXPECT_EQ(f.frameGeometry().topLeft(), dort);
}

} // namespace
} // namespace ostra
