/*
 * Checks how Init_Einstellungen fills the settings from two ini files, today's date and the
 * program directory. A case writes ostra_empf.ini or kunde.ini into the temporary folder of a
 * fresh TestModul, calls Init_Einstellungen once or more and compares the fields of m.s. Missing
 * keys give defaults, numbers are rounded, and some fields are derived from others that were read.
 * The last case runs the start in a child process under a memory limit, with a settings file too
 * large to be read.
 */
#include "foundation/druck.h"
#include "support/testmodul.h"

#include "foundation/ansi.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostra {
namespace {

using test::TestModul;

TEST(Init_Einstellungen, WithoutAnyFileEverySettingHasItsDefault) {
    TestModul t;
    t.umgebung.breite = 1600;
    t.uhr.datum = QDate(2000, 7, 31);
    Init_Einstellungen(t.m);
    const Einstellungen& s = t.m.s;
    EXPECT_EQ(s.StartX, 10);
    EXPECT_EQ(s.StartY, 10);
    // The flags are joined with ||, so a single one that is on fails the check.
    EXPECT_FALSE(s.Optionen || s.Minimiert || s.Debug || s.NoWarn || s.Logbuch || s.Hinweiston ||
                 s.NurZahlen || s.AutomReset);
    EXPECT_EQ(s.Endzeichen, 13);
    EXPECT_EQ(s.Laenge, 0);
    // Three bars are a record with empty fields, and the range numbers below come out of it as 0.
    EXPECT_EQ(s.Feld03, QStringLiteral("|||"));
    EXPECT_EQ(s.Feld04, QStringLiteral("|||"));
    EXPECT_EQ(s.ComDaten, QStringLiteral("|1|9600|n,8,1|"));
    EXPECT_EQ(s.Behoerde, 3);
    EXPECT_EQ(s.Feld03Von, 0);
    EXPECT_EQ(s.Feld03Bis, 0);
    EXPECT_EQ(s.Feld04Von, 0);
    EXPECT_EQ(s.Feld04Bis, 0);
    // The base path has no closing slash, while the two folders derived from it do.
    EXPECT_EQ(s.BasisPfad, pfadAus(t.verzeichnis.path()));
    EXPECT_EQ(s.KundenPfad, pfadAus(t.verzeichnis.path() + QStringLiteral("/kunde/")));
    EXPECT_EQ(s.EmpfangsPfad, pfadAus(t.verzeichnis.path() + QStringLiteral("/kunde/empfang/")));
    EXPECT_EQ(s.MonatsDatei, QStringLiteral("2000-07.geb"));
    EXPECT_EQ(s.BildschirmBreite, 1600);
    // Reading created nothing.
    EXPECT_EQ(QDir(qtPfad(s.KundenPfad)).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

// The shared folders are walked once per file, not once per key.
TEST(Init_Einstellungen, ReadsEachFileOnce) {
    TestModul t;
    t.schreibe("kunde/ostra_empf.ini", "[ANZEIGE]\r\nStartX=1200\r\n[OPTIONEN]\r\nEndzeichen=3\r\n");
    t.schreibe("kunde/kunde.ini", "[SERIELL]\r\nComDaten=|2|19200|e,7,2|\r\n");
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.StartX, 1200);
    EXPECT_EQ(t.m.s.Endzeichen, 3);
    EXPECT_EQ(t.m.s.ComDaten, QStringLiteral("|2|19200|e,7,2|"));
    // Comparing the whole map catches a second reading of a file as well as the reading of a third
    // one. The values above show that both files were really used.
    EXPECT_EQ(t.dateien.lesungen,
              (std::map<Pfad, int>{{t.kunde("ostra_empf.ini"), 1}, {t.kunde("kunde.ini"), 1}}));
    EXPECT_EQ(t.m.d.dateien, &t.dateien) << "the module's own file service again after the start";
}

TEST(Init_Einstellungen, ReadsEveryKeyFromBothFiles) {
    TestModul t;
    // The flags are written as -1, 1, 2 and 0.5 on purpose: whatever is not zero switches a flag
    // on.
    t.schreibe("kunde/ostra_empf.ini",
               "[ANZEIGE]\r\nStartX=1200\r\nStartY=-300\r\nOptionen=-1\r\nMinimiert=1\r\n"
               "Debug=2\r\n[BEENDEN]\r\nNoWarn=-1\r\n[OPTIONEN]\r\nLogbuch=0.5\r\n"
               "Hinweiston=-1\r\nNurZahlen=1\r\nAutomReset=-1\r\nEndzeichen=3\r\n");
    t.schreibe("kunde/kunde.ini", "[DATENSATZ]\r\nLaenge=120\r\n03=|Zeit|12-20|\r\n04=|Nummer|7|\r\n"
                                  "[SERIELL]\r\nComDaten=|2|19200|e,7,2|\r\n[SICHERHEIT]\r\nBehoerde=1\r\n");
    Init_Einstellungen(t.m);
    const Einstellungen& s = t.m.s;
    EXPECT_EQ(s.StartX, 1200);
    EXPECT_EQ(s.StartY, -300);
    EXPECT_TRUE(s.Optionen && s.Minimiert && s.Debug && s.NoWarn && s.Logbuch && s.Hinweiston &&
                s.NurZahlen && s.AutomReset);
    EXPECT_EQ(s.Endzeichen, 3);
    EXPECT_EQ(s.Laenge, 120);
    EXPECT_EQ(s.Feld03, QStringLiteral("|Zeit|12-20|"));
    EXPECT_EQ(s.Feld04, QStringLiteral("|Nummer|7|"));
    EXPECT_EQ(s.ComDaten, QStringLiteral("|2|19200|e,7,2|"));
    EXPECT_EQ(s.Behoerde, 1);
    // The ranges come from the second field of the records: 12-20 gives 12 and 20, a lone 7 gives
    // 7 for both ends.
    EXPECT_EQ(s.Feld03Von, 12);
    EXPECT_EQ(s.Feld03Bis, 20);
    EXPECT_EQ(s.Feld04Von, 7);
    EXPECT_EQ(s.Feld04Bis, 7);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

// Each flag on its own, so that a key read into the wrong variable shows.
TEST(Init_Einstellungen, EachFlagComesFromItsOwnKey) {
    struct Fall {
        const char* sektion;
        const char* schluessel;
        // A pointer to member lets the loops below read the flag of one row in the settings made
        // from another row's file.
        bool Einstellungen::*flagge;
    };
    const Fall faelle[] = {
        {"ANZEIGE", "Optionen", &Einstellungen::Optionen},
        {"ANZEIGE", "Minimiert", &Einstellungen::Minimiert},
        {"ANZEIGE", "Debug", &Einstellungen::Debug},
        {"BEENDEN", "NoWarn", &Einstellungen::NoWarn},
        {"OPTIONEN", "Logbuch", &Einstellungen::Logbuch},
        {"OPTIONEN", "Hinweiston", &Einstellungen::Hinweiston},
        {"OPTIONEN", "NurZahlen", &Einstellungen::NurZahlen},
        {"OPTIONEN", "AutomReset", &Einstellungen::AutomReset},
    };
    for (const auto& f : faelle) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini", QByteArray("[") + f.sektion + "]\r\n" + f.schluessel + "=-1\r\n");
        Init_Einstellungen(t.m);
        // One file sets one flag, then all eight are looked at. Both loops refer to the same
        // array, so the addresses are equal just for the row whose key was written, and the others
        // must stay off.
        for (const auto& g : faelle)
            EXPECT_EQ(t.m.s.*(g.flagge), &g == &f)
                << "file sets " << f.schluessel << ", checking " << g.schluessel;
    }
}

TEST(Init_Einstellungen, ConvertsNumbersAndFlagsAsTheFilesHoldThem) {
    struct Fall {
        const char* startX;
        int erwartet;
        const char* debug;
        bool debugErwartet;
        const char* behoerde;
        int behoerdeErwartet;
    };
    // Halves go to the even neighbour: 10.5 gives 10, 11.5 gives 12 and -2.5 gives -2. A flag is
    // judged before rounding, so 0.5 is on. Text without a number gives 0, and so does a key that
    // is there but empty: it does not fall back to the defaults 10 and 3.
    const Fall faelle[] = {
        {"10.6", 11, "ja", false, "7", 7},   {"10.5", 10, "", false, "zwei", 0},
        {"11.5", 12, "0.5", true, " 4 ", 4}, {"-2.5", -2, "-0", false, "2.5", 2},
        {"", 0, "1", true, "", 0},
    };
    for (const auto& f : faelle) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini",
                   QByteArray("[ANZEIGE]\r\nStartX=") + f.startX + "\r\nDebug=" + f.debug + "\r\n");
        t.schreibe("kunde/kunde.ini", QByteArray("[SICHERHEIT]\r\nBehoerde=") + f.behoerde + "\r\n");
        Init_Einstellungen(t.m);
        EXPECT_EQ(t.m.s.StartX, f.erwartet) << f.startX;
        EXPECT_EQ(t.m.s.Debug, f.debugErwartet) << f.debug;
        EXPECT_EQ(t.m.s.Behoerde, f.behoerdeErwartet) << f.behoerde;
    }
}

TEST(Init_Einstellungen, DerivesTheRangeNumbersFromField2) {
    struct Fall {
        const char* feld;
        int von;
        int bis;
    };
    // The text is split at the hyphen, but the first number is read with its sign: -5 gives -5 and
    // 5. A side left empty, as in 3-, gives 0. The ends are rounded like other numbers, so
    // 10.5-11.5 becomes 10 and 12. Without bars there is no second field, and both ends are 0.
    const Fall faelle[] = {
        {"|x|12-20|", 12, 20}, {"|x|7|", 7, 7},  {"|x||", 0, 0},        {"|x|-5|", -5, 5},
        {"|||", 0, 0},         {"|x|3-|", 3, 0}, {"|x| 4 - 9 |", 4, 9}, {"|x|10.5-11.5|y|", 10, 12},
        {"kein Feld", 0, 0},
    };
    for (const auto& f : faelle) {
        TestModul t;
        // The 04 record stays the same in each round, so a mix-up of the two records shows in its
        // 1 and 2.
        t.schreibe("kunde/kunde.ini", QByteArray("[DATENSATZ]\r\n03=") + f.feld + "\r\n04=|y|1-2|\r\n");
        Init_Einstellungen(t.m);
        EXPECT_EQ(t.m.s.Feld03Von, f.von) << f.feld;
        EXPECT_EQ(t.m.s.Feld03Bis, f.bis) << f.feld;
        EXPECT_EQ(t.m.s.Feld04Von, 1);
        EXPECT_EQ(t.m.s.Feld04Bis, 2);
    }
    // And the other way round: Feld04 has its own numbers.
    TestModul t;
    t.schreibe("kunde/kunde.ini", "[DATENSATZ]\r\n04=|x|-5|\r\n");
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.Feld03Von, 0);
    EXPECT_EQ(t.m.s.Feld04Von, -5);
    EXPECT_EQ(t.m.s.Feld04Bis, 5);
}

TEST(Init_Einstellungen, NamesTheMonthlyFileAfterToday) {
    struct Fall {
        QDate datum;
        const char* name;
    };
    // The month has two digits, as in 2026-01. First and last days of a month are used, where a
    // shifted date would land in the neighbouring month.
    const Fall faelle[] = {{QDate(2026, 1, 1), "2026-01.geb"},
                           {QDate(1999, 12, 31), "1999-12.geb"},
                           {QDate(2000, 7, 14), "2000-07.geb"}};
    for (const auto& f : faelle) {
        TestModul t;
        t.uhr.datum = f.datum;
        Init_Einstellungen(t.m);
        EXPECT_EQ(t.m.s.MonatsDatei, QString::fromUtf8(f.name));
    }
}

TEST(Init_Einstellungen, KeepsBlanksInTheProgramDirectory) {
    TestModul t;
    // The name begins and ends with a blank. Trimming the path would point to another folder, and
    // StartX would then be the default 10 instead of 77.
    const QString basis = t.verzeichnis.path() + QStringLiteral("/ Ostra Empfang ");
    QDir().mkpath(basis + QStringLiteral("/kunde"));
    QFile f(basis + QStringLiteral("/kunde/ostra_empf.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ANZEIGE]\r\nStartX=77\r\n");
    f.close();
    t.umgebung.verzeichnis = pfadAus(basis);
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.BasisPfad, pfadAus(basis));
    EXPECT_EQ(t.m.s.KundenPfad, pfadAus(basis + QStringLiteral("/kunde/")));
    EXPECT_EQ(t.m.s.EmpfangsPfad, pfadAus(basis + QStringLiteral("/kunde/empfang/")));
    EXPECT_EQ(t.m.s.StartX, 77);
}

TEST(Init_Einstellungen, DropsAClosingSlashOfTheProgramDirectory) {
    TestModul t;
    t.umgebung.verzeichnis = pfadAus(t.verzeichnis.path() + QStringLiteral("/"));
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.BasisPfad, pfadAus(t.verzeichnis.path()));
    // The root consists of nothing but the slash that gets dropped. The folder must still come out
    // as /kunde/, with neither a doubled nor a missing slash in front.
    t.umgebung.verzeichnis = Pfad("/");
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.KundenPfad, Pfad("/kunde/"));
}

// The peak of resident memory of this process, in bytes.
long long spitzenSpeicher() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The kernel writes the value in kB behind the label, padded with blanks. The six characters
    // of the label are cut off, the first word is taken, and 1024 turns it into bytes.
    for (const QByteArray& zeile : f.readAll().split('\n'))
        if (zeile.startsWith("VmHWM:"))
            return zeile.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A kunde.ini of gigabytes (sparse, a few blocks on disk) is not read: its keys give their
// defaults, the start keeps a notice for the message line and the debug log, and the link
// opens with its ACK as always. Run in a child under a memory limit that a whole read would
// break, with its peak memory looked at.
TEST(Init_Einstellungen, ASettingsFileOfGigabytesGivesDefaultsAndANoticeAndTheLinkOpens) {
    TestModul t;
    // Debug is switched on here, in the small file that can be read, because the notice is also
    // looked for in the debug log.
    t.schreibe("kunde/ostra_empf.ini", "[ANZEIGE]\r\nDebug=-1\r\n[OPTIONEN]\r\nEndzeichen=3\r\n");
    t.schreibe("kunde/kunde.ini", "[SERIELL]\r\nComDaten=|2|19200|e,7,1|\r\n");
    const Pfad kunde = t.kunde("kunde.ini");
    // Lengthening the file keeps its valid start. If even the first part were used, ComDaten would
    // hold |2|19200|e,7,1| and not the default.
    ASSERT_EQ(::truncate(kunde.c_str(), qint64(2) << 30), 0);
    const QString hinweis = QStringLiteral("Einstellungen nicht gelesen, es gelten die Vorgaben: ") +
                            kunde.anzeige() + QStringLiteral(": größer als 1 MiB");

    // The limit and the changes to t stay in the child. The files on disk are shared, so the
    // parent can read the log the child wrote.
    const pid_t kind = ::fork();
    if (kind == 0) {
        // The peak can only grow, so what this process already used is measured first and
        // subtracted at the end.
        const long long vorher = spitzenSpeicher();
        struct rlimit grenze {};
        ::getrlimit(RLIMIT_AS, &grenze);
        QFile status(QStringLiteral("/proc/self/status"));
        long long belegt = 0;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& zeile : status.readAll().split('\n'))
                if (zeile.startsWith("VmSize:"))
                    belegt = zeile.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        // RLIMIT_AS counts address space, not resident memory, so the limit starts from VmSize.
        // With 256 MiB on top there is room for the start, but not for reading 2 GiB.
        grenze.rlim_cur = static_cast<rlim_t>(belegt + (256LL << 20));
        ::setrlimit(RLIMIT_AS, &grenze);
        // The order is that of a start: the settings collect the notice, the log takes it up, the
        // link opens, and the message line shows it last.
        Init_Einstellungen(t.m);
        DebugLogBeginnen(t.m);
        Schnittstelle(t.m, 1);
        GesammelteMeldungenZeigen(t.m);
        // Failed expectations in the child would not reach the parent's test result, so they are
        // joined into one value that travels as the exit status. _exit runs no destructors, which
        // leaves the shared folder to the parent.
        const bool gut = t.m.s.ComDaten == QStringLiteral("|1|9600|n,8,1|") && t.m.s.Debug &&
                         t.m.l.StartHinweise == QStringList{hinweis} && t.m.leitung->PortOffen() &&
                         t.seriell.gesendet == QByteArray("\x06") &&
                         t.ansicht.hinweise == QStringList{hinweis} &&
                         spitzenSpeicher() - vorher < (256LL << 20);
        ::_exit(gut ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The notice is the log's first line after the start.
    const QByteArray log = t.lies("kunde/empfang/debug.geb");
    // The log is written in ANSI, so the notice with its ö must be converted before the bytes are
    // compared.
    EXPECT_TRUE(log.contains(nachAnsi(hinweis))) << log.constData();
    struct stat st {};
    ASSERT_EQ(::stat(kunde.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, qint64(2) << 30) << "the file stays as it was";
}

} // namespace
} // namespace ostra
