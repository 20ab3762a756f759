/*
 * Checks how the status line turns the link's state into a look: first the plain mapping to a
 * name, then the colours of the line and its frame, then their timing. The mapping needs no
 * window; the other tests build the main window and read the text colour from the line's palette.
 * Colours normally follow once events are handled, but the Reset's line must have them without
 * that.
 */
#include "window/aufbau.h"

#include "window/statuszeile.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Statuszeile, LooksAsTheStateItIsGiven) {
    const std::pair<Verbindungszustand, const char*> faelle[] = {
        {Verbindungszustand::Offen, "aktiv"},
        {Verbindungszustand::Gestoert, "fehler"},
        {Verbindungszustand::WartetAufNeuversuch, "fehler"},
        {Verbindungszustand::Geschlossen, "aus"},
        {Verbindungszustand::Zuruecksetzen, "aus"},
    };
    for (const auto& [zustand, aussehen] : faelle)
        EXPECT_EQ(Statuszeile::Aussehen(zustand), QString::fromLatin1(aussehen)) << static_cast<int>(zustand);
}

TEST(Statuszeile, ColoursTheLineAndItsFrameByTheState) {
    test::AufbauModul t;
    t.bauen();
    Statuszeile* zeile = t.ui().frm1_Text20;
    QWidget* rahmen = zeile->parentWidget();
    auto farbe = [&](const char* text, Verbindungszustand zustand) {
        zeile->zeigen(QString::fromLatin1(text), zustand);
        QCoreApplication::processEvents(); // the colours follow before the next paint
        EXPECT_EQ(zeile->text(), QString::fromLatin1(text));
        EXPECT_EQ(rahmen->property("zustand"), zeile->property("zustand"));
        return zeile->palette().color(QPalette::WindowText);
    };
    const QColor aktiv = farbe("COM1 aktiv...", Verbindungszustand::Offen);
    const QColor fehler = farbe("COM1 Fehler...", Verbindungszustand::Gestoert);
    const QColor aus = farbe("COM1 inaktiv!", Verbindungszustand::Geschlossen);
    EXPECT_NE(aktiv, fehler);
    EXPECT_NE(aktiv, aus);
    EXPECT_NE(fehler, aus);
    // Compares channels rather than exact values, so the shades may change as long as the fault
    // stays reddish and the open link greenish.
    EXPECT_GT(fehler.red(), fehler.green());
    EXPECT_GT(aktiv.green(), aktiv.red());
    // Another text in the same state keeps the colour: the state decides, not the words.
    EXPECT_EQ(farbe("ACK gesendet.", Verbindungszustand::Offen), aktiv);
}

// The Reset waits with no event handled: its line is painted at once, in its own colours.
TEST(Statuszeile, TheResetsLineHasItsColoursBeforeItsWait) {
    test::AufbauModul t;
    t.bauen();
    Statuszeile* zeile = t.ui().frm1_Text20;
    auto farbe = [&] { return zeile->palette().color(QPalette::WindowText); };
    t.fenster.verbindungZeigen(Verbindungszustand::Geschlossen, QStringLiteral("COM1 inaktiv!"), QString());
    QCoreApplication::processEvents();
    const QColor aus = farbe();
    t.fenster.verbindungZeigen(Verbindungszustand::Offen, QStringLiteral("COM1 aktiv..."), QString());
    QCoreApplication::processEvents();
    // Without this difference the last check would pass even if the Reset changed nothing.
    ASSERT_NE(farbe(), aus);
    t.fenster.verbindungZeigen(Verbindungszustand::Zuruecksetzen, QStringLiteral("COM1 Reset..."), QString());
    // No processEvents() before this on purpose; adding one would hide a late colour.
    EXPECT_EQ(farbe(), aus);
}

} // namespace
} // namespace ostra
