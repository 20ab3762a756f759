/*
 * Checks how TextLaenge shortens a path-like text to a width limit, with the text measurement
 * replaced by a test double. TestModul supplies the module, a fixed width per character and a
 * record of the messages shown, so a case can work out widths by counting characters. The last
 * test swaps in a measurement that raises a fault and checks that TextLaenge reports it once and
 * returns an empty text.
 */
#include "foundation/druck.h"
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

struct Fall {
    const char* was;
    // A double that is rounded half to even before use: 1.4 acts as mode 1 and shortens, 0.5
    // becomes 0 and leaves the text alone.
    double modus;
    double breite; // every character is 10 wide
    const char* text;
    const char* erwartet;
};

// The long path has 39 characters, so it is 390 wide. Against 380 the first pass puts .. for home
// and gives 370, which fits. Against 260 it goes on: without ostra 310, without kunde 250, and
// stops. The last element is never cut, so the shortest form may still be wider than the limit.
TEST(TextLaenge, ShortensOneDirectoryPerPassUntilTheTextFits) {
    const Fall faelle[] = {
        {"fits at once", 1, 200, ": /a/bb/c.geb", ": /a/bb/c.geb"},
        {"no separator, however wide", 1, 10, "Sende (4): ATZ0", "Sende (4): ATZ0"},
        {"exactly one separator", 1, 10, ": /monat.geb", ": /monat.geb"},
        {"first pass replaces the second element", 1, 380, ": /home/ostra/kunde/empfang/2000-07.geb",
         ": /../ostra/kunde/empfang/2000-07.geb"},
        {"later passes drop one element each", 1, 260, ": /home/ostra/kunde/empfang/2000-07.geb",
         ": /../empfang/2000-07.geb"},
        {"shortest form", 1, 10, ": /home/ostra/kunde/empfang/2000-07.geb", ": /../2000-07.geb"},
        {"width exactly equal is shortened", 1, 140, ": /aaa/b/c.geb", ": /../b/c.geb"},
        {"a limit one above the width keeps it", 1, 141, ": /aaa/b/c.geb", ": /aaa/b/c.geb"},
        {"trailing separator loses the last directory", 1, 10, "/x/a/b/", "/../"},
        {"trailing separator", 1, 10, "h/a/b/", "h/../"},
        {"two adjacent separators at the start", 1, 60, "h//a/b", "h/../b"},
        {"a dot before the first separator", 1, 10, "./a/b/c", "./../c"},
        {"starts with a separator", 1, 10, "/a/b/c", "/../c"},
        {"mode 2 returns the text", 2, 10, ": /a/b/c/d", ": /a/b/c/d"},
        {"mode 0 returns the text", 0, 10, ": /a/b/c/d", ": /a/b/c/d"},
        {"mode 1.4 fits", 1.4, 10, ": /a/b/c/d", ": /../d"},
        {"mode 0.5 rounds to 0", 0.5, 10, ": /a/b/c/d", ": /a/b/c/d"},
    };
    for (const auto& f : faelle) {
        // A fresh module for each case, so a message from one cannot be counted in the next.
        TestModul t;
        t.textBreite.proZeichen = 10;
        EXPECT_EQ(TextLaenge(t.m, f.modus, f.breite, QString::fromUtf8(f.text)),
                  QString::fromUtf8(f.erwartet))
            << f.was;
        EXPECT_TRUE(t.oberflaeche.meldungen.empty()) << f.was;
    }
}

// The measured width is rounded half to even before the strict comparison.
TEST(TextLaenge, RoundsTheMeasuredWidthBeforeComparing) {
    struct Rundung {
        double proZeichen; // 8 characters; the products are exact in binary
        double breite;
        bool gekuerzt;
    };
    const Rundung faelle[] = {
        {12.4375, 100, true},  // 99.5 -> 100, not below 100 (cutting off would keep it)
        {12.5625, 101, false}, // 100.5 -> 100 (even), below 101 (rounding half up would cut)
        {12.55, 101, false},   // 100.4 -> 100
        {12.575, 101, true},   // 100.6 -> 101
    };
    for (const auto& f : faelle) {
        TestModul t;
        t.textBreite.proZeichen = f.proZeichen;
        const QString text = QStringLiteral("h/aa/b/c");
        // The text has directories to drop, and the first pass already turns aa into .., so any
        // shortening shows as a changed text even though the length stays 8.
        EXPECT_EQ(TextLaenge(t.m, 1, f.breite, text) != text, f.gekuerzt) << f.proZeichen << " " << f.breite;
    }
}

class WerfendeBreite : public ITextBreite {
public:
    // Needs no return value because ausloesen leaves by raising the fault, which TextLaenge has to
    // catch.
    double breite(const QString&) override {
        ausloesen(fehlernummer::Intern, QStringLiteral("Kein Zeichensatz"));
    }
};

TEST(TextLaenge, TrapsAFailureAndReturnsTheEmptyText) {
    TestModul t;
    WerfendeBreite werfend;
    // The module keeps a plain pointer, so werfend must outlive the calls below.
    t.m.d.textBreite = &werfend;
    EXPECT_EQ(TextLaenge(t.m, 1, 205, QStringLiteral(": /a/b/c")), QString());
    // ASSERT and not EXPECT, because the next check indexes the first message.
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].text,
              QStringLiteral("Routine: TextLaenge\r\rWert: 1\r\rFehler: Kein Zeichensatz (51)"));
    // Other modes measure nothing and so cannot fail.
    EXPECT_EQ(TextLaenge(t.m, 2, 205, QStringLiteral(": /a/b/c")), QStringLiteral(": /a/b/c"));
    EXPECT_EQ(t.oberflaeche.meldungen.size(), 1u);
}

} // namespace
} // namespace ostra
