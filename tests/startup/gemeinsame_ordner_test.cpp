// The module over the real file layer in the shared folders: names as a Windows installation
// spells them, folders whose name is not UTF-8, links another user planted, a folder that
// takes no new file, and writes that fail and are told.
#include "foundation/pfad.h"
#include "foundation/profil.h"
#include "support/benutzer.h"
#include "support/testmodul.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace ostra {
namespace {

using test::alsBenutzer;
using test::TestModul;

// A user id without an account, different for each n.
uid_t fremdeKennung(int n) {
    return test::fremdeKennung(n, 48110);
}

// Everything below the program directory, for "nothing else was created".
QStringList alleDateien(const QString& wurzel) {
    QStringList namen;
    QDirIterator it(wurzel, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        namen << it.next().mid(wurzel.size() + 1);
    namen.sort();
    return namen;
}

// A Windows installation copied over as it was: every name in capitals, or in mixed case.
TEST(GemeinsameOrdner, AnInstallationInAnyCaseIsReadAndWrittenUnderItsOwnNames) {
    struct Fall {
        const char* kunde;
        const char* empfang;
        const char* firmen;
        const char* ostraEmpf;
        const char* kundeIni;
        const char* filter;
    };
    const Fall faelle[] = {
        {"KUNDE", "EMPFANG", "FIRMEN", "OSTRA_EMPF.INI", "KUNDE.INI", "FILTER02.DAT"},
        {"Kunde", "Empfang", "Firmen", "Ostra_Empf.ini", "Kunde.Ini", "Filter02.dat"},
    };
    for (const Fall& f : faelle) {
        TestModul t(false);
        const QString k = QString::fromLatin1(f.kunde) + QLatin1Char('/');
        QDir(t.verzeichnis.path()).mkpath(k + QString::fromLatin1(f.empfang));
        t.schreibe(k + QString::fromLatin1(f.ostraEmpf),
                   "[ANZEIGE]\r\nStartX=700\r\nDebug=-1\r\n[OPTIONEN]\r\nEndzeichen=3\r\n");
        t.schreibe(k + QString::fromLatin1(f.kundeIni), "[SERIELL]\r\nComDaten=|2|19200|e,7,1|\r\n");
        t.schreibe(k + QString::fromLatin1(f.firmen) + QLatin1Char('/') + QString::fromLatin1(f.filter),
                   "|a|\r\n|b|\r\n");
        Init_Einstellungen(t.m);
        EXPECT_EQ(t.m.s.KundenPfad, pfadAus(t.verzeichnis.path() + QLatin1Char('/') + k));
        EXPECT_EQ(t.m.s.EmpfangsPfad, t.m.s.KundenPfad / (QByteArray(f.empfang) + '/'));
        EXPECT_EQ(t.m.s.StartX, 700) << f.ostraEmpf;
        EXPECT_TRUE(t.m.s.Debug);
        EXPECT_EQ(t.m.s.Endzeichen, 3);
        EXPECT_EQ(t.m.s.ComDaten, QStringLiteral("|2|19200|e,7,1|")) << f.kundeIni;

        DatenInOut(t.m, 1, 0, QString(), QString());
        EXPECT_EQ(t.m.l.FilterAnzahl, 2) << f.filter;
        DebugLog(t.m, QStringLiteral("x"));
        frm1_Option1_Click(t.m, true);
        t.m.s.StartX = 1500;
        Beenden(t.m, 6);
        EXPECT_TRUE(t.ansicht.hinweise.isEmpty()) << t.ansicht.hinweise.join(u'\n').toStdString();

        // The writes went to the names found; only the log, which was not there, is new, in
        // lower case.
        const QByteArray ini = t.lies(k + QString::fromLatin1(f.ostraEmpf));
        EXPECT_TRUE(ini.contains("StartX=1500\r\n")) << ini.constData();
        EXPECT_TRUE(ini.contains("Hinweiston=-1\r\n")) << ini.constData();
        const QString e = k + QString::fromLatin1(f.empfang) + QLatin1Char('/');
        QStringList erwartet{k.chopped(1),
                             k + QString::fromLatin1(f.firmen),
                             k + QString::fromLatin1(f.firmen) + QLatin1Char('/') +
                                 QString::fromLatin1(f.filter),
                             k + QString::fromLatin1(f.kundeIni),
                             k + QString::fromLatin1(f.ostraEmpf),
                             e.chopped(1),
                             e + QStringLiteral("debug.geb")};
        erwartet.sort();
        EXPECT_EQ(alleDateien(t.verzeichnis.path()), erwartet);
    }
}

// A program directory copied from an old disk, named in Latin-1: settings, filter lists and
// the log are found and written like in any other.
TEST(GemeinsameOrdner, AProgramDirectoryNamedInLatin1WorksLikeAnyOther) {
    QTemporaryDir tmp;
    const QByteArray basis = QFile::encodeName(tmp.path()) + "/Gr\xe4"
                                                             "fe";
    ASSERT_EQ(::mkdir(basis.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((basis + "/kunde").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((basis + "/kunde/empfang").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((basis + "/kunde/firmen").constData(), 0755), 0);
    const auto schreiben = [&](const QByteArray& name, const QByteArray& inhalt) {
        const int fd = ::open((basis + name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, inhalt.constData(), static_cast<size_t>(inhalt.size())), inhalt.size());
        ::close(fd);
    };
    schreiben("/kunde/ostra_empf.ini", "[ANZEIGE]\r\nDebug=-1\r\n");
    schreiben("/kunde/kunde.ini", "[SERIELL]\r\nComDaten=|3|9600|n,8,1|\r\n");
    schreiben("/kunde/firmen/filter01.dat", "|x|\r\n");

    TestModul t;
    t.umgebung.verzeichnis = Pfad(basis);
    Init_Einstellungen(t.m);
    EXPECT_EQ(t.m.s.BasisPfad.bytes(), basis);
    EXPECT_TRUE(t.m.s.Debug);
    EXPECT_EQ(t.m.s.ComDaten, QStringLiteral("|3|9600|n,8,1|"));
    DatenInOut(t.m, 1, 0, QString(), QString());
    EXPECT_EQ(t.m.l.FilterAnzahl, 1);
    DebugLog(t.m, QStringLiteral("x"));
    frm1_Option2_Click(t.m, true);
    struct stat st {};
    EXPECT_EQ(::stat((basis + "/kunde/empfang/debug.geb").constData(), &st), 0);
    EXPECT_TRUE(t.m.l.LogFehler.isEmpty()) << t.m.l.LogFehler.toStdString();
    EXPECT_TRUE(t.ansicht.hinweise.isEmpty());
    EXPECT_TRUE(PosixDateisystem().lesen(Pfad(basis + "/kunde/ostra_empf.ini"))->contains("NurZahlen=-1"));
    // QTemporaryDir cannot name the folder; std::filesystem takes the bytes as they are.
    std::filesystem::remove_all(basis.toStdString());
}

// A write that does not go through (a file without any write bit, read-only for root too):
// the message line says which setting and why, the check box keeps its state, the debug log
// has it; at the exit the log and the journal tell the lost position.
TEST(GemeinsameOrdner, AFailedWriteIsToldOnTheMessageLineInTheLogAndAtTheExit) {
    TestModul t;
    t.m.s.Debug = true;
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[OPTIONEN]\r\nHinweiston=0\r\n");
    const Pfad datei = t.kunde("ostra_empf.ini");
    ASSERT_EQ(::chmod(datei.c_str(), 0444), 0);

    frm1_Option1_Click(t.m, true);
    EXPECT_TRUE(t.m.s.Hinweiston) << "the setting holds for this run";
    ASSERT_EQ(t.ansicht.hinweise.size(), 1);
    EXPECT_TRUE(
        t.ansicht.hinweise[0].startsWith(QStringLiteral("Einstellung „Hinweiston“ nicht gespeichert: ") +
                                         datei.anzeige() + QStringLiteral(": ")))
        << t.ansicht.hinweise[0].toStdString();
    ASSERT_FALSE(t.ansicht.logZeilen.isEmpty());
    EXPECT_TRUE(t.ansicht.logZeilen.last().endsWith(t.ansicht.hinweise[0]));
    EXPECT_EQ(t.lies(QStringLiteral("kunde/ostra_empf.ini")), QByteArray("[OPTIONEN]\r\nHinweiston=0\r\n"));

    // The same for the end character and the nightly reset; a write that works clears it.
    frm1_Combo1_Click(t.m, QStringLiteral("03  ETX /ACOM"));
    frm1_Option3_Click(t.m, true);
    EXPECT_EQ(t.ansicht.hinweise.size(), 3);
    EXPECT_TRUE(t.ansicht.an(Takt::TaeglicherReset));

    Beenden(t.m, 6);
    const std::string journal = t.journal.zeilen.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(journal.find("Fensterposition (StartX) nicht gespeichert: "), std::string::npos) << journal;
    EXPECT_NE(journal.find("Fensterposition (StartY) nicht gespeichert: "), std::string::npos) << journal;
    EXPECT_TRUE(t.ansicht.logZeilen.last().contains(QStringLiteral("Fensterposition (StartY)")));

    ASSERT_EQ(::chmod(datei.c_str(), 0644), 0);
    frm1_Option1_Click(t.m, false);
    EXPECT_TRUE(t.m.l.Schreibfehler.isEmpty());
    EXPECT_EQ(t.ansicht.hinweise.size(), 3);
}

// The command the session's end sent is emptied; where that cannot be stored, the journal
// says so, since the command would go out again at the next end.
TEST(GemeinsameOrdner, ACommandThatCannotBeEmptiedIsToldInTheJournal) {
    TestModul t;
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[BEFEHLE]\r\nSenden=|ZIEL 1|\r\n");
    ASSERT_EQ(::chmod(t.kunde("ostra_empf.ini").c_str(), 0444), 0);
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    Schnittstelle(t.m, 1);
    ASSERT_TRUE(t.m.leitung->PortOffen());
    bool abbrechen = false;
    frm1_QueryEndSession(t.m, abbrechen);
    const std::string journal = t.journal.zeilen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t.seriell.gesendet.contains("ZIEL 1\r\n"));
    EXPECT_NE(journal.find("Gesendeter Befehl nicht gelöscht: "), std::string::npos) << journal;
}

// A customer's read-only folder with a file that may be written: an option goes into the
// file in place and nothing is told. (As a user of its own: root would be let into the
// folder anyway.)
TEST(GemeinsameOrdner, AReadOnlyFolderWithAWritableFileGetsTheOptionInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the module as a user of its own; run the tests as root to see it";
    TestModul t;
    const uid_t nutzer = fremdeKennung(1);
    const QByteArray wurzel = QFile::encodeName(t.verzeichnis.path());
    const QByteArray kunde = t.m.s.KundenPfad.bytes();
    ::chmod(wurzel.constData(), 0755);
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[OPTIONEN]\r\nNurZahlen=0\r\n");
    ASSERT_EQ(::chown((kunde + "ostra_empf.ini").constData(), nutzer, nutzer), 0);
    ASSERT_EQ(::chmod(kunde.constData(), 0555), 0);
    struct stat vorher {};
    ASSERT_EQ(::stat((kunde + "ostra_empf.ini").constData(), &vorher), 0);
    EXPECT_TRUE(alsBenutzer(nutzer, [&] {
        frm1_Option2_Click(t.m, true);
        EXPECT_TRUE(t.ansicht.hinweise.isEmpty()) << t.ansicht.hinweise.join(u'\n').toStdString();
        return true;
    }));
    struct stat nachher {};
    ASSERT_EQ(::stat((kunde + "ostra_empf.ini").constData(), &nachher), 0);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino);
    EXPECT_EQ(t.lies(QStringLiteral("kunde/ostra_empf.ini")), QByteArray("[OPTIONEN]\r\nNurZahlen=-1\r\n"));
    ::chmod(kunde.constData(), 0755);
}

// debug.geb planted by another member as a link to a victim's file: the victim's file stays
// as it was, nothing is created, and the debug list says why the log is not written.
TEST(GemeinsameOrdner, ALogLinkAnotherUserPlantedIsNotAppendedTo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (another user owns the planted link); run the tests as root to see it";
    TestModul t;
    t.m.s.Debug = true;
    const uid_t taeter = fremdeKennung(2);
    const uid_t opfer = fremdeKennung(3);
    const QByteArray empfang = t.m.s.EmpfangsPfad.bytes();
    const QByteArray heim = QFile::encodeName(t.verzeichnis.path()) + "/heim";
    ASSERT_EQ(::mkdir(heim.constData(), 0755), 0);
    t.schreibe(QStringLiteral("heim/.bashrc"), "alias ll='ls -l'\n");
    ASSERT_EQ(::chown((heim + "/.bashrc").constData(), opfer, opfer), 0);
    for (const QByteArray& ziel : {heim + "/.bashrc", heim + "/neu"}) {
        ::unlink((empfang + "debug.geb").constData());
        ASSERT_EQ(::symlink(ziel.constData(), (empfang + "debug.geb").constData()), 0);
        ASSERT_EQ(::lchown((empfang + "debug.geb").constData(), taeter, taeter), 0);
        t.m.l.LogFehler.clear();
        t.ansicht.logZeilen.clear();
        DebugLog(t.m, QStringLiteral("ComDaten=/dev/null; id > /tmp/x; #"));
        EXPECT_EQ(t.lies(QStringLiteral("heim/.bashrc")), QByteArray("alias ll='ls -l'\n"));
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(heim + "/neu")));
        ASSERT_EQ(t.ansicht.logZeilen.size(), 2);
        EXPECT_TRUE(t.ansicht.logZeilen[1].contains(QStringLiteral("Log-Datei nicht geschrieben: ")))
            << t.ansicht.logZeilen[1].toStdString();
        EXPECT_FALSE(t.m.l.LogFehler.isEmpty());
    }
    // Nor is it removed at the next start in debug mode through a link of the victim's folder:
    // the link itself goes, the file stays.
    t.m.d.dateien->loeschen(t.m.d.dateien->finden(t.m.s.EmpfangsPfad, "debug.geb"));
    EXPECT_EQ(t.lies(QStringLiteral("heim/.bashrc")), QByteArray("alias ll='ls -l'\n"));
}

// An exit that changes nothing (the window where it was, the values already in the file)
// leaves the settings file as it was: the same inode, the same time.
TEST(GemeinsameOrdner, AnExitThatChangesNothingLeavesTheFileAsItWas) {
    TestModul t;
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), "[ANZEIGE]\r\nStartX=700\r\nStartY=300\r\n");
    const QByteArray datei = t.kunde("ostra_empf.ini").bytes();
    const timespec damals[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, datei.constData(), damals, 0), 0);
    struct stat vorher {};
    ASSERT_EQ(::stat(datei.constData(), &vorher), 0);
    Init_Einstellungen(t.m);
    Beenden(t.m, 5);
    Beenden(t.m, 6);
    struct stat nachher {};
    ASSERT_EQ(::stat(datei.constData(), &nachher), 0);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino);
    EXPECT_EQ(nachher.st_mtim.tv_sec, vorher.st_mtim.tv_sec);
    EXPECT_EQ(nachher.st_mtim.tv_nsec, vorher.st_mtim.tv_nsec);
    EXPECT_TRUE(t.journal.zeilen.isEmpty()) << t.journal.zeilen.join(u'\n').toStdString();
}

// One end of a pipe for each direction between the test and a module in a child process.
struct Leitungspaar {
    int hin[2] = {-1, -1};
    int her[2] = {-1, -1};
    Leitungspaar() {
        EXPECT_EQ(::pipe2(hin, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(her, O_CLOEXEC), 0);
    }
    ~Leitungspaar() {
        for (int fd : {hin[0], hin[1], her[0], her[1]})
            ::close(fd);
    }
    // The child's side.
    char warten() const {
        char c = 0;
        return ::read(hin[0], &c, 1) == 1 ? c : '\0';
    }
    void melden(char c) const { [[maybe_unused]] const ssize_t n = ::write(her[1], &c, 1); }
    // The test's side.
    void sagen(char c) const { [[maybe_unused]] const ssize_t n = ::write(hin[1], &c, 1); }
    char hoeren() const {
        char c = 0;
        return ::read(her[0], &c, 1) == 1 ? c : '\0';
    }
};

// Two users' modules on one shared folder, as every desktop session starts one: the second
// sees that the folder is in use, says so on the message line and in the journal, and keeps
// the first one's running debug log, its lines following a line that says so. Then both end
// at the same moment, 50 times, each with a change of its own on the way out: every change
// of both is kept.
TEST(GemeinsameOrdner, TwoUsersModulesOnOneFolderKeepEachOthersLogAndChanges) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run two modules as two users; run the tests as root to see it";
    QTemporaryDir tmp;
    const QByteArray programm = QFile::encodeName(tmp.path());
    ::chmod(programm.constData(), 0755);
    for (const char* ordner : {"/kunde", "/kunde/empfang"}) {
        ASSERT_EQ(::mkdir((programm + ordner).constData(), 0777), 0);
        ASSERT_EQ(::chmod((programm + ordner).constData(), 0777), 0);
    }
    const QByteArray ini = programm + "/kunde/ostra_empf.ini";
    const QByteArray log = programm + "/kunde/empfang/debug.geb";
    {
        QFile f(QFile::decodeName(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ANZEIGE]\r\nDebug=-1\r\nStartX=10\r\nStartY=10\r\n");
    }
    ASSERT_EQ(::chmod(ini.constData(), 0666), 0);
    {
        QFile f(QFile::decodeName(log));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("13.12.2026 10:00:00  Zeile eines frueheren Laufs\r\n");
    }
    constexpr int kRunden = 50;
    const Leitungspaar erster;
    const Leitungspaar zweiter;
    // Each module: start, then per round one option changed and the exit's save, both when
    // the test says so.
    const auto modul = [&](const Leitungspaar& l, int nummer) {
        return [&, nummer] {
            ::umask(0);
            TestModul t(false);
            t.umgebung.verzeichnis = Pfad(programm);
            Init_Einstellungen(t.m);
            EXPECT_TRUE(t.m.s.Debug);
            EXPECT_EQ(t.m.l.OrdnerMitbenutzt, nummer == 2);
            DebugLogBeginnen(t.m);
            DebugLog(t.m, QStringLiteral("Zeile des Moduls %1").arg(nummer));
            GesammelteMeldungenZeigen(t.m);
            if (nummer == 2) {
                const QString hinweis =
                    QStringLiteral(
                        "Einstellungsordner %1 wird auch von einem anderen laufenden Empfangsmodul")
                        .arg(t.m.s.KundenPfad.anzeige());
                EXPECT_EQ(t.ansicht.hinweise.size(), 1);
                EXPECT_TRUE(!t.ansicht.hinweise.isEmpty() && t.ansicht.hinweise[0].startsWith(hinweis))
                    << t.ansicht.hinweise.join(u'\n').toStdString();
                EXPECT_EQ(t.journal.zeilen.size(), 1);
                EXPECT_TRUE(!t.journal.zeilen.isEmpty() && t.journal.zeilen[0].startsWith(hinweis));
            } else {
                EXPECT_TRUE(t.ansicht.hinweise.isEmpty());
            }
            l.melden('s');
            for (int runde = 0; l.warten() == 'g'; ++runde) {
                if (nummer == 1)
                    frm1_Option1_Click(t.m, runde % 2 == 0);
                else
                    frm1_Option2_Click(t.m, runde % 2 == 1);
                t.m.s.StartX = nummer * 1000 + runde;
                t.m.s.StartY = nummer * 1000 + runde;
                Beenden(t.m, 6);
                EXPECT_TRUE(t.ansicht.hinweise.size() == (nummer == 2 ? 1 : 0))
                    << t.ansicht.hinweise.join(u'\n').toStdString();
                l.melden('f');
            }
            return true;
        };
    };
    pid_t kinder[2] = {-1, -1};
    const auto starten = [&](int i, const Leitungspaar& l, uid_t nutzer) {
        kinder[i] = ::fork();
        if (kinder[i] == 0) {
            // Only the test holds the other ends: when it stops early, the module reads the end.
            for (const Leitungspaar* p : {&erster, &zweiter})
                for (int fd : {p->hin[1], p->her[0]})
                    ::close(fd);
            for (int fd :
                 {(&l == &erster ? zweiter : erster).hin[0], (&l == &erster ? zweiter : erster).her[1]})
                ::close(fd);
            ::_exit(test::alsBenutzer(nutzer, modul(l, i + 1)) ? 0 : 1);
        }
    };
    starten(0, erster, fremdeKennung(5));
    ASSERT_EQ(erster.hoeren(), 's');
    const QByteArray logDesErsten = PosixDateisystem().lesen(Pfad(log)).value_or("");
    starten(1, zweiter, fremdeKennung(6));
    ASSERT_EQ(zweiter.hoeren(), 's');

    // The first module's log stands as it was, the second one's note and lines behind it.
    const QByteArray logBeider = PosixDateisystem().lesen(Pfad(log)).value_or("");
    EXPECT_FALSE(logDesErsten.contains("frueheren Laufs"));
    EXPECT_TRUE(logDesErsten.endsWith("Zeile des Moduls 1\r\n")) << logDesErsten.constData();
    EXPECT_TRUE(logBeider.startsWith(logDesErsten)) << logBeider.constData();
    const QList<QByteArray> neu = logBeider.mid(logDesErsten.size()).split('\n');
    ASSERT_EQ(neu.size(), 4) << logBeider.constData();
    EXPECT_TRUE(neu[0].contains("Debug-Log eines anderen laufenden Empfangsmoduls nicht gel"))
        << neu[0].constData();
    EXPECT_TRUE(neu[1].contains("wird auch von einem anderen laufenden Empfangsmodul benutzt"))
        << neu[1].constData();
    EXPECT_TRUE(neu[2].contains("Zeile des Moduls 2")) << neu[2].constData();

    int verloren = 0;
    for (int runde = 0; runde < kRunden; ++runde) {
        erster.sagen('g');
        zweiter.sagen('g');
        ASSERT_EQ(erster.hoeren(), 'f');
        ASSERT_EQ(zweiter.hoeren(), 'f');
        const auto inhalt = PosixDateisystem().lesen(Pfad(ini));
        ASSERT_TRUE(inhalt);
        const QByteArray hinweiston = profilLesen(inhalt, "ANZEIGE", "Hinweiston", "?");
        const QByteArray ton = profilLesen(inhalt, "OPTIONEN", "Hinweiston", "?");
        const QByteArray zahlen = profilLesen(inhalt, "OPTIONEN", "NurZahlen", "?");
        const QByteArray x = profilLesen(inhalt, "ANZEIGE", "StartX", "?");
        const QByteArray y = profilLesen(inhalt, "ANZEIGE", "StartY", "?");
        const bool beide = ton == (runde % 2 == 0 ? "-1" : "0") && zahlen == (runde % 2 == 1 ? "-1" : "0") &&
                           (x == QByteArray::number(1000 + runde) || x == QByteArray::number(2000 + runde)) &&
                           (y == QByteArray::number(1000 + runde) || y == QByteArray::number(2000 + runde)) &&
                           inhalt->count("[OPTIONEN]") == 1 && hinweiston == "?";
        if (!beide) {
            ++verloren;
            ADD_FAILURE() << "round " << runde << ":\n" << inhalt->constData();
        }
    }
    EXPECT_EQ(verloren, 0);
    erster.sagen('e');
    zweiter.sagen('e');
    for (pid_t kind : kinder) {
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a module's own checks failed";
    }
}

} // namespace
} // namespace ostra
