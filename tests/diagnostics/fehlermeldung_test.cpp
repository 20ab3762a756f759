/*
 * Checks how Fehlermeldung turns a bar-separated context and a Fehler into the text of a message
 * box, and when that text reaches debug.geb. Each test runs on its own TestModul, whose fakes
 * record the box and set the clock.
 */
#include "foundation/druck.h"
#include "support/testmodul.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

TEST(Fehlermeldung, ComposesTheReportFromTheContextAndTheFailure) {
    struct Fall {
        const char* kontext;
        Fehler fehler;
        const char* text;
    };
    // In "|DatenInOut|1|" the field after the first bar is the routine and the next one the value.
    // An empty failure text leaves its place empty, hence two spaces before "(-3)".
    const Fall faelle[] = {
        {"|DatenInOut|1|",
         {75, "Pfad-/Dateizugriffsfehler"},
         "Routine: DatenInOut\r\rWert: 1\r\rFehler: Pfad-/Dateizugriffsfehler (75)"},
        {"|frm1_cmd4_Click|0|",
         {6, "Überlauf"},
         "Routine: frm1_cmd4_Click\r\rWert: 0\r\rFehler: Überlauf (6)"},
        {"|frm1_QueryEndSession|-1|", {-3, ""}, "Routine: frm1_QueryEndSession\r\rWert: -1\r\rFehler:  (-3)"},
        // A field list as the value: its first field is empty, the rest is not shown.
        {"|BefelSenden||ATZ|1|", {51, "x"}, "Routine: BefelSenden\r\rWert: \r\rFehler: x (51)"},
        {"|BefelSenden|ATZ|", {51, "x"}, "Routine: BefelSenden\r\rWert: ATZ\r\rFehler: x (51)"},
    };
    for (const auto& f : faelle) {
        // A new module for each case, so that exactly one box is counted.
        TestModul t;
        Fehlermeldung(t.m, QString::fromUtf8(f.kontext), f.fehler);
        ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u) << f.kontext;
        EXPECT_EQ(t.oberflaeche.meldungen[0].titel, QStringLiteral("Programmfehler"));
        EXPECT_EQ(t.oberflaeche.meldungen[0].text, QString::fromUtf8(f.text));
        EXPECT_EQ(t.oberflaeche.meldungen[0].stil, 0x10);
    }
}

TEST(Fehlermeldung, WithDebugOffShowsTheBoxAndNothingElse) {
    TestModul t;
    t.m.s.Debug = false;
    Fehlermeldung(t.m, QStringLiteral("|INI_ReadWrite|2|"), Fehler{75, QStringLiteral("x")});
    EXPECT_EQ(t.protokoll, QStringList{QStringLiteral("meldung Programmfehler")});
    EXPECT_EQ(QDir(qtPfad(t.m.s.EmpfangsPfad)).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(t.ansicht.logZeilen.isEmpty());
}

// The log entry is written once the box is closed and carries the time of that moment.
TEST(Fehlermeldung, WithDebugOnLogsTheSameTextAfterTheBox) {
    TestModul t;
    t.m.s.Debug = true;
    const QString log = qtPfad(t.m.s.EmpfangsPfad / "debug.geb");
    // Starts as true, so the test also fails if the box never calls the hook.
    bool logVorDemSchliessen = true;
    t.oberflaeche.beiMeldung = [&](const test::Meldung&) {
        logVorDemSchliessen = QFile::exists(log);
        // The clock moves while the box is open: a time read before it would not show as 23:59:58
        // in the log.
        t.uhr.zeit = QTime(23, 59, 58);
    };
    t.uhr.datum = QDate(2026, 3, 9);
    Fehlermeldung(t.m, QStringLiteral("|Schnittstelle|1|"), Fehler{75, QStringLiteral("Gerät fehlt")});
    ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
    EXPECT_FALSE(logVorDemSchliessen);
    // The single CRs inside the report stay, only the entry's end is CR LF, and ä is the one byte
    // E4.
    EXPECT_EQ(t.lies("kunde/empfang/debug.geb"),
              "09.03.2026 23:59:58  Routine: Schnittstelle\r\rWert: 1\r\rFehler: Ger\xE4t fehlt (75)\r\n");
}

} // namespace
} // namespace ostra
