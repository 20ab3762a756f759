#include "support/testmodul.h"

#include "foundation/posix.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>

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

// One moment per line: the list and the file agree, also when the second (or, at midnight,
// the day) turns while the line is written.
TEST(DebugLog, TheListAndTheFileShowTheSameMoment) {
    DebugModul t;
    LaufendeUhr uhr;
    uhr.zeit = QTime(23, 59, 59);
    t.m.d.uhr = &uhr;
    DebugLog(t.m, QStringLiteral("x"));
    EXPECT_EQ(t.eintraege(), QStringList{QStringLiteral("14.07.2026 23:59:59  x")});
    EXPECT_EQ(t.log(), QByteArray("14.07.2026 23:59:59  x\r\n"));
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

// A full disk (a small tmpfs) lets a line through only in part: that part is taken back, so
// that the log stays a sequence of whole CR LF lines; the reason shows once in the list as
// always, and a line after space came back follows the last whole one.
TEST(DebugLog, ALineThatTheDiskCutsShortIsTakenBackToItsStart) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs; run the tests as root to see it";
    DebugModul t;
    const QByteArray empfang = t.m.s.EmpfangsPfad.bytes();
    if (::mount("tmpfs", empfang.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Aushaengen {
        QByteArray o;
        ~Aushaengen() { ::umount2(o.constData(), MNT_DETACH); }
    } aushaengen{empfang};
    // The log's last page has 24 bytes of room, and the disk has no other page left.
    const QByteArray alt = QByteArray(4096 - 26, 'a') + "\r\n";
    {
        QFile f(QFile::decodeName(empfang + "debug.geb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(alt);
    }
    const int fuelle = ::open((empfang + "fuelle").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fuelle, 0);
    const QByteArray block(4096, 'f');
    while (::write(fuelle, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    ::close(fuelle);

    const QString lang = QStringLiteral("Sende Befehl (74): ") + QString(60, u'x');
    DebugLog(t.m, lang);
    DebugLog(t.m, lang);
    EXPECT_TRUE(t.log() == alt) << "no part of a line: " << t.log().mid(alt.size()).constData();
    ASSERT_EQ(t.eintraege().size(), 3);
    EXPECT_TRUE(t.eintraege()[1].contains(QStringLiteral("Log-Datei nicht geschrieben: ")));
    EXPECT_TRUE(t.eintraege()[1].endsWith(systemText(ENOSPC))) << t.eintraege()[1].toStdString();

    ASSERT_EQ(::unlink((empfang + "fuelle").constData()), 0);
    DebugLog(t.m, QStringLiteral("wieder Platz"));
    const QByteArray jetzt = t.log();
    EXPECT_TRUE(jetzt.startsWith(alt));
    EXPECT_TRUE(jetzt.mid(alt.size()).endsWith("  wieder Platz\r\n")) << jetzt.mid(alt.size()).constData();
    EXPECT_EQ(jetzt.mid(alt.size()).count("\r\n"), 1);
}

} // namespace
} // namespace ostra
