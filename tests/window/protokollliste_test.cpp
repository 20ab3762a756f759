/*
 * Tests the debug log's display from the bottom up: the store that keeps the texts in blocks, the
 * list that draws them, and the path from DebugLog to window and file. The list tests work on a
 * widget that is really shown, because row positions and scrolling need a laid-out view. Where
 * they check what is in view after adding entries, they let the event loop run first. New entries
 * go to the end and take the selection with them.
 */
#include "window/aufbau.h"
#include "window/protokollliste.h"
#include "window/protokollspeicher.h"

#include "foundation/datumzeit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace ostra {
namespace {

// The entries cover the awkward shapes: empty, with CR and LF inside or at the end, and longer
// than a whole block.
TEST(Protokollspeicher, GivesBackEveryEntryAsItWasAddedAcrossBlocks) {
    Protokollspeicher s;
    std::vector<QString> erwartet = {
        QString(),
        QStringLiteral("Schnittstelle geöffnet -> |1|9600|n,8,1|"),
        QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"),
        QStringLiteral("Programmfehler\rin Zeile 2\r"),
        QString(Protokollspeicher::kBlockGroesse + 17, QChar(u'ä')), // longer than a block
        QStringLiteral("nach dem langen"),
    };
    // Enough mid-sized entries to fill several blocks, none of them split.
    for (int i = 0; i < 400; ++i)
        erwartet.push_back(QString(700 + i % 13, QChar(u'a' + i % 26)) + QString::number(i));
    // Neither character fits into Latin-1, and the emoji takes two UTF-16 units, so a store that
    // keeps one byte or one unit per character would fail here.
    erwartet.push_back(QStringLiteral("€ und 😀"));
    // All entries are added before any is read, so early ones must survive the blocks that come
    // after them.
    for (const QString& t : erwartet)
        s.anhaengen(t);

    ASSERT_EQ(s.anzahl(), static_cast<qsizetype>(erwartet.size()));
    for (size_t i = 0; i < erwartet.size(); ++i)
        ASSERT_EQ(s.text(static_cast<qsizetype>(i)), erwartet[i]) << "entry " << i;
    // An index out of range gives an empty text. Entry 0 is empty as well, so the text alone does
    // not tell a caller whether the entry exists.
    EXPECT_EQ(s.text(-1), QString());
    EXPECT_EQ(s.text(s.anzahl()), QString());
    // Makes sure the case was really reached: the 400 mid-sized entries alone come to at least
    // 280,000 characters.
    EXPECT_GT(s.belegt(), 3 * Protokollspeicher::kBlockGroesse);
}

// A list as the debug window shows it, on screen.
struct SichtbareListe {
    Protokollliste liste;
    SichtbareListe() {
        liste.resize(400, 200);
        liste.show();
        // Lets the show and layout events run, so that the tests measure real positions.
        QApplication::processEvents();
    }
};

TEST(Protokollliste, AnEntryWithALineBreakGetsARowAsTallAsItsLines) {
    SichtbareListe l;
    l.liste.anhaengen(QStringLiteral("eine Zeile"));
    l.liste.anhaengen(QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"));
    l.liste.anhaengen(QStringLiteral("wieder eine"));
    QAbstractItemModel& m = *l.liste.model();
    const QRect eins = l.liste.visualRect(m.index(0, 0));
    const QRect zwei = l.liste.visualRect(m.index(1, 0));
    const QRect drei = l.liste.visualRect(m.index(2, 0));
    // More than one and a half rows, not exactly two, because padding does not double with the
    // lines. With a single row of 16 pixels the tall one must exceed 24.
    EXPECT_GT(zwei.height(), eins.height() * 3 / 2);
    EXPECT_EQ(drei.height(), eins.height());
    // One below the other, without gaps, and each point finds its own row.
    EXPECT_EQ(zwei.top(), eins.bottom() + 1);
    // QRect::bottom() is the last pixel inside the row, so a row with top 0 and height 16 ends at
    // 15 and its neighbour starts at 16.
    EXPECT_EQ(drei.top(), zwei.bottom() + 1);
    for (int zeile = 0; zeile < 3; ++zeile) {
        const QRect r = l.liste.visualRect(m.index(zeile, 0));
        EXPECT_EQ(l.liste.indexAt(QPoint(5, r.top())).row(), zeile);
        EXPECT_EQ(l.liste.indexAt(QPoint(5, r.bottom())).row(), zeile);
    }
    // One pixel below the last row there must be no entry, so the rows' hit areas end where their
    // drawing ends.
    EXPECT_FALSE(l.liste.indexAt(QPoint(5, drei.bottom() + 1)).isValid());
}

TEST(Protokollliste, TheNewestEntryIsTheOnlySelectedOneAndInView) {
    SichtbareListe l;
    for (int i = 0; i < 300; ++i) {
        l.liste.anhaengen(QStringLiteral("Zeile %1").arg(i));
        // Entries arrive in bunches between turns of the event loop, so one turn has to catch up
        // with up to 37 of them.
        if (i % 37 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    ASSERT_EQ(l.liste.count(), 300);
    EXPECT_EQ(l.liste.currentRow(), 299);
    const QModelIndexList gewaehlt = l.liste.selectionModel()->selectedIndexes();
    ASSERT_EQ(gewaehlt.size(), 1);
    EXPECT_EQ(gewaehlt.front().row(), 299);
    // The whole row must lie inside the viewport; a newest line cut off at the edge fails.
    const QRect letzte = l.liste.visualRect(l.liste.model()->index(299, 0));
    EXPECT_TRUE(l.liste.viewport()->rect().contains(letzte)) << "the newest line is scrolled into view";
    EXPECT_GT(l.liste.verticalScrollBar()->value(), 0);

    // A person scrolls back to read; the next line brings the view back to the end.
    l.liste.verticalScrollBar()->setValue(0);
    l.liste.anhaengen(QStringLiteral("noch eine"));
    QApplication::processEvents();
    EXPECT_TRUE(l.liste.viewport()->rect().contains(l.liste.visualRect(l.liste.model()->index(300, 0))));
}

// The entries arrive while the list is hidden, so selection and scroll position must both be right
// once it is shown.
TEST(Protokollliste, AHiddenListShowsItsNewestEntryWhenShownAgain) {
    SichtbareListe l;
    l.liste.hide();
    for (int i = 0; i < 200; ++i)
        l.liste.anhaengen(QStringLiteral("Zeile %1").arg(i));
    l.liste.show();
    QApplication::processEvents();
    EXPECT_EQ(l.liste.currentRow(), 199);
    EXPECT_TRUE(l.liste.viewport()->rect().contains(l.liste.visualRect(l.liste.model()->index(199, 0))));
}

// Starts from row 49, which is selected as the newest: Up leads to 48, Home to 0, and Page Down to
// a row in between.
TEST(Protokollliste, KeysAndClicksMoveTheSelectionLikeAListBox) {
    SichtbareListe l;
    for (int i = 0; i < 50; ++i)
        l.liste.anhaengen(QStringLiteral("Zeile %1").arg(i));
    QApplication::processEvents();
    l.liste.setFocus();
    QKeyEvent hoch(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&l.liste, &hoch);
    EXPECT_EQ(l.liste.currentRow(), 48);
    QKeyEvent anfang(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&l.liste, &anfang);
    EXPECT_EQ(l.liste.currentRow(), 0);
    EXPECT_EQ(l.liste.verticalScrollBar()->value(), 0);
    QKeyEvent seite(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&l.liste, &seite);
    // Only loose bounds, since the rows on a page depend on the font.
    EXPECT_GT(l.liste.currentRow(), 3);
    EXPECT_LT(l.liste.currentRow(), 49);

    const QRect dritte = l.liste.visualRect(l.liste.model()->index(l.liste.currentRow() + 2, 0));
    const QPoint punkt = dritte.center();
    QMouseEvent druck(QEvent::MouseButtonPress, punkt, l.liste.viewport()->mapToGlobal(punkt), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Noted before the click, because the click itself moves currentRow().
    const int erwartet = l.liste.currentRow() + 2;
    // Mouse events go to the viewport, whose coordinates visualRect() uses, while the keys above
    // go to the list itself.
    QApplication::sendEvent(l.liste.viewport(), &druck);
    EXPECT_EQ(l.liste.currentRow(), erwartet);
    EXPECT_EQ(l.liste.selectionModel()->selectedIndexes().size(), 1);
}

// A module in debug mode for a long time: every line stands in the window and in the file,
// in the order it was logged.
TEST(DebugFenster, AHundredThousandLinesReachTheWindowAndTheFileInOrder) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    constexpr int kZeilen = 100000;
    for (int i = 0; i < kZeilen; ++i) {
        DebugLog(t.m, QStringLiteral("Zeile %1").arg(i));
        if (i % 1000 == 0)
            QApplication::processEvents(); // the idle loop turns between the events that log
    }
    QApplication::processEvents();

    const Protokollliste& liste = *t.fenster.frm2->ui.frm2_list1;
    ASSERT_EQ(liste.count(), kZeilen);
    // One prefix serves for all lines, which holds only while the test's clock stands still during
    // the run.
    const QString vorn =
        DatumText(t.uhr.heute()) + QStringLiteral(" ") + ZeitText(t.uhr.jetzt()) + QStringLiteral("  ");
    for (int i = 0; i < kZeilen; ++i)
        ASSERT_EQ(liste.text(i), vorn + QStringLiteral("Zeile %1").arg(i)) << "entry " << i;
    EXPECT_EQ(liste.currentRow(), kZeilen - 1);

    QFile datei(t.debugLog());
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QList<QByteArray> zeilen = datei.readAll().split('\n');
    // The file ends in a line feed, so splitting yields one more piece than there are lines, and
    // the last is empty.
    ASSERT_EQ(zeilen.size(), kZeilen + 1);
    EXPECT_TRUE(zeilen.back().isEmpty());
    // Splitting at the line feed leaves the carriage return on each piece, hence the \r in the
    // expected text. The file is compared as Latin-1 bytes.
    for (int i = 0; i < kZeilen; ++i)
        ASSERT_EQ(zeilen[i], (vorn + QStringLiteral("Zeile %1\r").arg(i)).toLatin1()) << "line " << i;
}

} // namespace
} // namespace ostra
