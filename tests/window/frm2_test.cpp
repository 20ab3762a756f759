/*
 * Checks the debug window on its own and as the place where log entries appear. The first tests
 * construct Frm2 directly and see its stored sizes, colours and font; those that log need bauen()
 * with Debug on, which creates t.fenster.frm2. From there DebugLog and Fehlermeldung feed both the
 * list and the log file, and the two differ in their line breaks: the list shows LF, the file
 * keeps the CR of the message.
 */
#include "window/aufbau.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace ostra {
namespace {

// Measured rather than asked: fontconfig does not flag every monospaced face as such.
bool FesteBreite(const QFont& schrift) {
    // Six narrow and six wide letters come out equally long only if each letter takes the same
    // room.
    const QFontMetricsF mass(schrift);
    return mass.horizontalAdvance(QStringLiteral("iiiiii")) ==
           mass.horizontalAdvance(QStringLiteral("MMMMMM"));
}

TEST(Frm2, FollowsItsStoredDescription) {
    test::TestModul t;
    Frm2 d(t.m);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Kolmar Debugmodus für Ostra Empfang"));
    EXPECT_EQ(d.size(), QSize(664, 378));
    EXPECT_EQ(d.ui.frm2_list1->geometry(), QRect(0, 0, 652, 318));
    EXPECT_EQ(d.ui.frm2_cmd1->geometry(), QRect(3, 321, 123, 22));
    EXPECT_EQ(d.ui.frm2_cmd1->text(), QStringLiteral("Textanzeige..."));
    const QPalette farben = d.ui.frm2_list1->palette();
    EXPECT_EQ(farben.color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(farben.color(QPalette::Active, QPalette::Base), QColor(224, 224, 224));
    // The inactive group is checked too, so that the text stays blue while another window is in
    // front.
    EXPECT_EQ(farben.color(QPalette::Inactive, QPalette::Text), QColor(0, 0, 255));
}

TEST(Frm2, ListUsesCourierNewOrAnotherFixedPitchFont) {
    test::TestModul t;
    Frm2 d(t.m);
    const QFont schrift = d.ui.frm2_list1->font();
    EXPECT_NEAR(schrift.pointSizeF(), 8.25, 0.01);
    EXPECT_TRUE(FesteBreite(schrift)) << QFontInfo(schrift).family().toStdString();
    // A family name that is not installed forces the replacement, which must keep pitch and size.
    const QFont ersatz = Frm2::SchriftOderErsatz(QStringLiteral("Keine Solche Schrift"), 8.25, true);
    EXPECT_TRUE(FesteBreite(ersatz)) << QFontInfo(ersatz).family().toStdString();
    EXPECT_NEAR(ersatz.pointSizeF(), 8.25, 0.01);
    // An installed face is kept, although 8.25 points come out at whole pixels.
    const QFont vorhanden = Frm2::SchriftOderErsatz(QStringLiteral("DejaVu Sans Mono"), 8.25, true);
    // QFontInfo names the face really used, so the comparison runs only where this one is
    // installed. family() of the returned QFont is the name asked for and shows that no
    // replacement was put in.
    if (QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family() == QStringLiteral("DejaVu Sans Mono")) {
        EXPECT_EQ(vorhanden.family(), QStringLiteral("DejaVu Sans Mono"));
    }
}

TEST(Frm2, ClosingItOnlyHidesItAndTheLogGoesOn) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    t.fenster.frm2->close();
    // Closing must not delete the window, since later entries still go into its list.
    ASSERT_NE(t.fenster.frm2, nullptr);
    DebugLog(t.m, QStringLiteral("danach"));
    DebugLog(t.m, QStringLiteral("und noch"));
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->count(), 2);
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->currentRow(), 1) << "the newest line is the current one";
}

TEST(Frm2, AnEntryShowsTheLinesOfItsMessage) {
    // A CR LF pair is one line break, while two CR in a row are two and leave an empty line
    // between them.
    const std::pair<const char*, const char*> faelle[] = {
        {"Routine: DatenInOut\r\rWert: 1\r\rFehler: x (5)",
         "Routine: DatenInOut\n\nWert: 1\n\nFehler: x (5)"},
        {"Sende Befehl (6): TEST\r\n    Ergbnis: 6", "Sende Befehl (6): TEST\n    Ergbnis: 6"},
        {"a\nb", "a\nb"},
        {"eine Zeile", "eine Zeile"},
    };
    for (const auto& [zeile, anzeige] : faelle)
        EXPECT_EQ(Frm2::Anzeigetext(QString::fromUtf8(zeile)), QString::fromUtf8(anzeige)) << zeile;
}

// An error report is one entry on five lines (two of them empty), as tall as its lines; the
// file keeps the report's CR bytes.
TEST(Frm2, AnErrorReportStandsOnItsLinesInOneEntryOfItsHeight) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    DebugLog(t.m, QStringLiteral("Schnittstelle Handle: 7"));
    // The first field between the bars becomes the Routine line, the second the Wert line, and the
    // Fehler gives its text with the number in brackets.
    Fehlermeldung(t.m, QStringLiteral("|DatenInOut|1|"), Fehler{5, QStringLiteral("Zugriff verweigert")});
    QAbstractItemView* liste = t.fenster.frm2->ui.frm2_list1;
    QAbstractItemModel* eintraege = liste->model();
    ASSERT_EQ(eintraege->rowCount(), 2);
    const QString text = eintraege->index(1, 0).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("  Routine: DatenInOut\n\nWert: 1\n\nFehler: Zugriff verweigert (5)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));

    const int einzeilig = liste->visualRect(eintraege->index(0, 0)).height();
    const int bericht = liste->visualRect(eintraege->index(1, 0)).height();
    EXPECT_GE(bericht, 5 * liste->fontMetrics().lineSpacing());
    // The factor is 4 although the report has five lines, because a row's margin counts only once:
    // with 14 pixels a line and 2 of margin, the heights are 16 and 72, which is over 4 * 16 but
    // under 5 * 16.
    EXPECT_GE(bericht, 4 * einzeilig);

    QFile datei(t.debugLog());
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QByteArray inhalt = datei.readAll();
    EXPECT_TRUE(inhalt.contains("  Routine: DatenInOut\r\rWert: 1\r\rFehler: Zugriff verweigert (5)\r\n"));
    // The breaks inside the report are bare CR, so counting LF counts the entries.
    EXPECT_EQ(inhalt.count('\n'), 2) << "one line in the file for each entry";
}

} // namespace
} // namespace ostra
