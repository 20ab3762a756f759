#include "foundation/druck.h"
#include "support/testmodul.h"

#include <gtest/gtest.h>

#include <random>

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
    t.schreibe(QStringLiteral("kunde/firmen/filter20.dat"), "|zwanzig|\r\n"); // the last number
    t.schreibe(QStringLiteral("kunde/firmen/filter21.dat"), "|nie|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter00.dat"), "|nie|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter1.dat"), "|nie|\r\n");
    t.schreibe(QStringLiteral("kunde/firmen/filter02.dat"), ""); // empty: opened, adds nothing
    DatenInOut(m, 1, 0, QString(), QString());
    EXPECT_EQ(eintraege(),
              (QStringList{"|0711|Meier|", "|0712|", "|letzte ohne Ende|", "|5a|", "|zwanzig|"}));
    EXPECT_EQ(m.l.FilterAnzahl, 5);
    EXPECT_EQ(panel(), QStringLiteral("Filter: 5"));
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
    // The folder is looked up and read once for the twenty names, the two files found are
    // looked at, filter01 is read and taken; the read of filter02 raises.
    t.dateien.wirftNach = 4;
    DatenInOut(m, 1, 0, QString(), QString());
    EXPECT_EQ(eintraege(), (QStringList{"|eins|"}));
    EXPECT_EQ(m.l.FilterAnzahl, 0);
    EXPECT_EQ(panel(), QStringLiteral("Filter: 0"));
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_TRUE(t.oberflaeche.meldungen[0].text.startsWith(
        QStringLiteral("Routine: DatenInOut\r\rWert: 1\r\rFehler: ")));
}

// A file past the bound is refused as an unreadable one is: reported, what came before stays,
// nothing after it is read, the count stays. A file exactly at the bound is read.
TEST_F(Filter, FilePastTheBoundIsRefusedAsAnUnreadableFileIs) {
    struct Fall {
        const char* name;
        QByteArray zweite;
        bool gelesen;
    };
    const Fall faelle[] = {
        {"three entries, at the bound", "|a|\r\n|b|\r\nohne\r\n|c|", true},
        {"four entries", "|a|\r\n|b|\r\n|c|\r\n|d|\r\n", false},
        {"40 bytes, at the bound", QByteArray(38, 'x').prepend('|').append('\n'), true},
        {"41 bytes, one entry", QByteArray(39, 'x').prepend('|').append('\n'), false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TestModul t;
        t.ansicht.panelSetzen(2, QStringLiteral("Filter: 0"));
        t.ansicht.filter.grenze = {3, 40};
        t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"), "|eins|\r\n");
        t.schreibe(QStringLiteral("kunde/firmen/filter02.dat"), f.zweite);
        t.schreibe(QStringLiteral("kunde/firmen/filter03.dat"), "|drei|\r\n");
        DatenInOut(t.m, 1, 0, QString(), QString());
        const QStringList e = t.ansicht.filter.eintraege();
        if (f.gelesen) {
            EXPECT_TRUE(t.oberflaeche.meldungen.empty());
            EXPECT_EQ(e.last(), QStringLiteral("|drei|"));
            EXPECT_EQ(t.ansicht.panel(2), QStringLiteral("Filter: %1").arg(e.size()));
            continue;
        }
        EXPECT_EQ(e, (QStringList{"|eins|"}));
        EXPECT_EQ(t.m.l.FilterAnzahl, 0);
        EXPECT_EQ(t.ansicht.panel(2), QStringLiteral("Filter: 0"));
        ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
        EXPECT_TRUE(
            t.oberflaeche.meldungen[0].text.contains(QStringLiteral("Datei kann nicht gelesen werden: ")))
            << t.oberflaeche.meldungen[0].text.toStdString();
        EXPECT_TRUE(t.oberflaeche.meldungen[0].text.contains(QStringLiteral("filter02.dat")));
    }
}

// While the start collects them, a report is kept, and shown with its log line only later.
TEST_F(Filter, ReportsCollectedAtTheStartAreShownLaterInOrder) {
    m.s.Debug = true;
    t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"), "|eins|\r\n");
    t.dateien.wirftNach = 1;
    m.l.MeldungenSammeln = true;
    DatenInOut(m, 1, 0, QString(), QString());
    Fehlermeldung(m, Kontext(QStringLiteral("Zweite"), QStringLiteral("2")), Fehler{5, QStringLiteral("x")});
    m.l.MeldungenSammeln = false;
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    EXPECT_EQ(t.ansicht.logZeilen.size(), 0);

    GesammelteMeldungenZeigen(m);
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 2u);
    EXPECT_EQ(t.oberflaeche.meldungen[0].titel, QStringLiteral("Programmfehler"));
    EXPECT_TRUE(t.oberflaeche.meldungen[0].text.startsWith(QStringLiteral("Routine: DatenInOut\r\rWert: 1")));
    EXPECT_TRUE(t.oberflaeche.meldungen[1].text.startsWith(QStringLiteral("Routine: Zweite\r\rWert: 2")));
    EXPECT_EQ(t.ansicht.logZeilen.size(), 2);
    // Shown once: a second call has nothing left, and later reports are shown at once.
    GesammelteMeldungenZeigen(m);
    Fehlermeldung(m, Kontext(QStringLiteral("Dritte"), QStringLiteral("3")), Fehler{5, QStringLiteral("x")});
    EXPECT_EQ(t.oberflaeche.meldungen.size(), 3u);
}

TEST_F(Filter, OtherModesDoNothing) {
    t.schreibe(QStringLiteral("kunde/firmen/filter01.dat"), "|eins|\r\n");
    DatenInOut(m, 2, 0, QString(), QString());
    DatenInOut(m, 0.4, 0, QString(), QString());
    EXPECT_TRUE(eintraege().isEmpty());
}

// The lines split the plain way, one byte at a time: CR LF, lone CR and lone LF each end one.
std::vector<uint32_t> schlichteAnfaenge(const QByteArray& b) {
    std::vector<uint32_t> a;
    qsizetype zeile = 0;
    for (qsizetype i = 0; i <= b.size(); ++i) {
        if (i < b.size() && b[i] != '\r' && b[i] != '\n')
            continue;
        const qsizetype strich = b.indexOf('|', zeile);
        if (strich >= 0 && strich < i)
            a.push_back(static_cast<uint32_t>(strich));
        if (i + 1 < b.size() && b[i] == '\r' && b[i + 1] == '\n')
            ++i;
        zeile = i + 1;
    }
    return a;
}

// The scan goes 64 bytes at a time: lines, bars and line ends on every side of a block's
// edge, and files that end anywhere in a block, must give what the plain split gives, for
// the count that the start takes and for the offsets that a view's first question takes.
TEST(FilterListeAnfaenge, AgreeWithThePlainSplitAcrossBlockEdges) {
    std::mt19937 zufall(14);
    const char zeichen[] = {'|', '\r', '\n', 'a', 'b', '\0', '\xff'};
    for (int laenge = 0; laenge < 400; ++laenge)
        for (int versuch = 0; versuch < 8; ++versuch) {
            QByteArray b(laenge, 'x');
            // Sparse or dense in line ends and bars, so that long and short lines both occur.
            const unsigned dichte = 1u + static_cast<unsigned>(versuch) * 3u;
            for (char& c : b)
                if (zufall() % dichte == 0)
                    c = zeichen[zufall() % sizeof zeichen];
            const auto soll = schlichteAnfaenge(b);
            for (const auto v : {FilterListe::Verfahren::Bestes, FilterListe::Verfahren::Sse2,
                                 FilterListe::Verfahren::Byteweise}) {
                ASSERT_EQ(FilterListe::anfaenge(b.constData(), static_cast<size_t>(b.size()), v), soll)
                    << static_cast<int>(v) << " " << b.toHex().toStdString();
                ASSERT_EQ(FilterListe::zaehlen(b.constData(), static_cast<size_t>(b.size()), v), soll.size())
                    << static_cast<int>(v) << " " << b.toHex().toStdString();
            }
        }
    // The edge cases by hand: a bar as the last byte of a block, CR at its end and LF at the
    // next one's start, an entry that runs over several blocks.
    QByteArray b(63, 'a');
    b += "|\r\n|";
    b += QByteArray(200, 'z');
    b += "\r|x";
    for (const auto v :
         {FilterListe::Verfahren::Bestes, FilterListe::Verfahren::Sse2, FilterListe::Verfahren::Byteweise})
        EXPECT_EQ(FilterListe::anfaenge(b.constData(), static_cast<size_t>(b.size()), v),
                  (std::vector<uint32_t>{63, 66, 268}));
}

} // namespace
} // namespace ostra
