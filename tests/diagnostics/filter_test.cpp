#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

struct Filter : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    // The count as the window shows it when it is built.
    void SetUp() override { t.ansicht.panelSetzen(2, QStringLiteral("Filter: 0")); }
    QStringList eintraege() const { return t.ansicht.filter.eintraege(); }
    QString panel() const { return t.ansicht.panel(2); }
};

TEST_F(Filter, NoFilesLeaveTheListEmptyAndCountZero) {
    DatenInOut(m, 1, 0, QString(), QString());
    EXPECT_TRUE(eintraege().isEmpty());
    EXPECT_EQ(m.l.FilterAnzahl, 0);
    EXPECT_EQ(panel(), QStringLiteral("Filter: 0"));
}

TEST_F(Filter, ReadsTheNumberedFilesInOrderKeepingTextFromTheFirstBar) {
    t.schreibe(QStringLiteral("kunde/firmen/filter05.dat"), "|5a|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"),
               "|0711|Meier|\r\nvorn|0712|\r\nohne Strich\r\n\r\n|letzte ohne Ende|");
    t.schreibe(QStringLiteral("kunde/firmen/filter21.dat"), "|nie|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter1.dat"), "|nie|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter02.dat"), ""); // empty: opened, adds nothing
    DatenInOut(m, 1, 0, QString(), QString());
    EXPECT_EQ(eintraege(), (QStringList{"|0711|Meier|", "|0712|", "|letzte ohne Ende|", "|5a|"}));
    EXPECT_EQ(m.l.FilterAnzahl, 4);
    EXPECT_EQ(panel(), QStringLiteral("Filter: 4"));
}

TEST_F(Filter, OddBytesAndLineEndsNeverBreakTheLoad) {
    QByteArray riesig(3 * 1024 * 1024, 'x');
    riesig.prepend('|');
    using namespace Qt::StringLiterals;
    const QByteArray inhalt = "|cr|\r|lf|\n|nul\0mitte|\r\n|M\xfcller|\r\n\xff\xfe\x00\x01\r\n"_ba + riesig;
    t.schreibe(QStringLiteral("kunde/firmen/filter03.dat"), inhalt);
    DatenInOut(m, 1, 0, QString(), QString());
    const QStringList e = eintraege();
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(e[0], QStringLiteral("|cr|"));
    EXPECT_EQ(e[1], QStringLiteral("|lf|"));
    EXPECT_EQ(e[2].size(), 11) << "a NUL byte stays inside the entry";
    EXPECT_EQ(e[3], QStringLiteral("|Müller|"));
    EXPECT_EQ(e[4].size(), riesig.size());
}

TEST_F(Filter, FailureKeepsWhatWasReadAndLeavesTheCount) {
    t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"), "|eins|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter02.dat"), "|zwei|\r\n");
    // filter01 is found and read; the check for filter02 raises.
    t.dateien.wirftNach = 2;
    DatenInOut(m, 1, 0, QString(), QString());
    EXPECT_EQ(eintraege(), (QStringList{"|eins|"}));
    EXPECT_EQ(m.l.FilterAnzahl, 0);
    EXPECT_EQ(panel(), QStringLiteral("Filter: 0"));
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_TRUE(t.oberflaeche.meldungen[0].text.startsWith(
        QStringLiteral("Routine: DatenInOut\r\rWert: 1\r\rFehler: ")));
}

TEST_F(Filter, OtherModesDoNothing) {
    t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"), "|eins|\r\n");
    DatenInOut(m, 2, 0, QString(), QString());
    DatenInOut(m, 0.4, 0, QString(), QString());
    EXPECT_TRUE(eintraege().isEmpty());
}

} // namespace
} // namespace ostra
