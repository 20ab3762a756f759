#include "support/testmodul.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ostra {
namespace {

// A debug module: its log lines go to the view, as to the debug window in debug mode.
struct DebugModul : test::TestModul {
    explicit DebugModul(bool mitKundenverzeichnis = true) : TestModul(mitKundenverzeichnis) {
        m.s.Debug = true;
    }
    QStringList eintraege() const { return ansicht.logZeilen; }
    QByteArray log() const { return lies(QStringLiteral("kunde/empfang/debug.geb")); }
};

TEST(DebugLog, AppendsDatedLinesToTheListAndInWindows1252ToTheFile) {
    DebugModul t;
    t.schreibe(QStringLiteral("kunde/empfang/debug.geb"), "vorher\r\n");
    t.uhr.datum = QDate(2000, 7, 3);
    t.uhr.zeit = QTime(8, 5, 9);
    DebugLog(t.m, QStringLiteral("Schnittstelle geöffnet -> |1|9600|n,8,1|"));
    t.uhr.zeit = QTime(23, 59, 0);
    DebugLog(t.m, QStringLiteral("Schnittstelle Handle: -1"));

    EXPECT_EQ(t.eintraege(),
              (QStringList{QStringLiteral("03.07.2000 08:05:09  Schnittstelle geöffnet -> |1|9600|n,8,1|"),
                           QStringLiteral("03.07.2000 23:59:00  Schnittstelle Handle: -1")}));
    EXPECT_EQ(t.log(), QByteArray("vorher\r\n"
                                  "03.07.2000 08:05:09  Schnittstelle ge\xF6"
                                  "ffnet -> |1|9600|n,8,1|\r\n"
                                  "03.07.2000 23:59:00  Schnittstelle Handle: -1\r\n"));
}

TEST(DebugLog, KeepsLineBreaksInsideTheMessage) {
    DebugModul t;
    const QString befehl = QStringLiteral("Sende Befehl (7): ZIEL\r\n    Ergbnis: 7");
    const QString bericht = QStringLiteral("Programmfehler\rNummer: 75\rText: Zugriff");
    DebugLog(t.m, befehl);
    DebugLog(t.m, bericht);
    ASSERT_EQ(t.eintraege().size(), 2);
    EXPECT_EQ(t.eintraege()[0], QStringLiteral("14.07.2026 12:34:56  ") + befehl);
    EXPECT_EQ(t.eintraege()[1], QStringLiteral("14.07.2026 12:34:56  ") + bericht);
    EXPECT_EQ(t.log(), QByteArray("14.07.2026 12:34:56  Sende Befehl (7): ZIEL\r\n    Ergbnis: 7\r\n"
                                  "14.07.2026 12:34:56  Programmfehler\rNummer: 75\rText: Zugriff\r\n"));
}

// A clock that moves on by a second at every reading.
class LaufendeUhr : public test::FakeUhr {
public:
    QTime jetzt() override {
        const QTime t = zeit;
        zeit = zeit.addSecs(1);
        return t;
    }
};

TEST(DebugLog, ReadsTheClockAgainForTheFileLine) {
    DebugModul t;
    LaufendeUhr uhr;
    uhr.zeit = QTime(23, 59, 59);
    t.m.d.uhr = &uhr;
    DebugLog(t.m, QStringLiteral("x"));
    EXPECT_EQ(t.eintraege(), QStringList{QStringLiteral("14.07.2026 23:59:59  x")});
    EXPECT_EQ(t.log(), QByteArray("14.07.2026 00:00:00  x\r\n"));
}

// The list keeps every entry; the reason the file failed shows once, as a line of its own,
// and is kept for the journal at the exit. Nothing is raised and no box appears.
TEST(DebugLog, AnUnwritableLogLeavesTheListEntryAndTellsWhyOnce) {
    {
        DebugModul t;
        const Pfad datei = t.m.s.EmpfangsPfad / "debug.geb";
        t.dateien.schreibFehler.insert(datei);
        DebugLog(t.m, QStringLiteral("eins"));
        DebugLog(t.m, QStringLiteral("zwei"));
        ASSERT_EQ(t.eintraege().size(), 3);
        EXPECT_TRUE(t.eintraege()[0].endsWith(QStringLiteral("  eins")));
        EXPECT_TRUE(t.eintraege()[1].contains(QStringLiteral("Log-Datei nicht geschrieben: ") +
                                              datei.anzeige() + QStringLiteral(": ")))
            << t.eintraege()[1].toStdString();
        EXPECT_TRUE(t.eintraege()[2].endsWith(QStringLiteral("  zwei")));
        EXPECT_TRUE(t.m.l.LogFehler.startsWith(datei.anzeige() + QStringLiteral(": ")));
        EXPECT_FALSE(QFileInfo::exists(qtPfad(datei)));
    }
    {
        DebugModul t;
        t.dateien.wirft = true;
        DebugLog(t.m, QStringLiteral("zwei"));
        EXPECT_EQ(t.eintraege().size(), 2);
        EXPECT_FALSE(t.m.l.LogFehler.isEmpty());
        EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    }
    {
        DebugModul t(false); // no "empfang" directory
        DebugLog(t.m, QStringLiteral("drei"));
        DebugLog(t.m, QStringLiteral("vier"));
        EXPECT_EQ(t.eintraege().size(), 3);
        EXPECT_FALSE(QFileInfo::exists(qtPfad(t.m.s.EmpfangsPfad)));
        EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    }
}

TEST(DebugLog, WithoutTheDebugWindowWritesTheFileOnly) {
    test::TestModul t;
    DebugLog(t.m, QStringLiteral("ohne Fenster"));
    EXPECT_EQ(t.lies(QStringLiteral("kunde/empfang/debug.geb")),
              QByteArray("14.07.2026 12:34:56  ohne Fenster\r\n"));
}

TEST(DebugLog, CharactersOutsideWindows1252BecomeQuestionMarksInTheFileOnly) {
    DebugModul t;
    DebugLog(t.m, QStringLiteral("€ ä ✓"));
    EXPECT_EQ(t.eintraege(), QStringList{QStringLiteral("14.07.2026 12:34:56  € ä ✓")});
    EXPECT_EQ(t.log(), QByteArray("14.07.2026 12:34:56  \x80 \xE4 ?\r\n"));
}

} // namespace
} // namespace ostra
