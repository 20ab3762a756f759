/*
 * Drives INI_ReadWrite against files in a temporary directory that each TestModul sets up anew, so
 * no test sees another's files. Mode 1 reads and takes the fifth argument as the default; mode 2
 * writes it as the new value; the last argument is the file name without .ini. Results are checked
 * on three sides: the returned text, the raw bytes on disk, and the reports, which are either
 * messages to the user or the texts in Lesefehler and Schreibfehler.
 */
#include "foundation/druck.h"
#include "foundation/ini.h"
#include "support/testmodul.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace ostra {
namespace {

using test::TestModul;

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(INI_ReadWrite, WithoutFilesReadsDefaultsAndCreatesNothing) {
    TestModul t;
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("ANZEIGE"), Q("StartX"), Q("10"), Q("ostra_empf")), Q("10"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("SERIELL"), Q("ComDaten"), Q("|1|9600|n,8,1|"), Q("kunde")),
              Q("|1|9600|n,8,1|"));
    // Reading a default must not leave a file behind, not even an empty one.
    EXPECT_EQ(QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, WritesCreateTheFileInWindows1252AndReadBack) {
    TestModul t;
    INI_ReadWrite(t.m, 2, Q("OPTIONEN"), Q("Endzeichen"), Q("3"), Q("ostra_empf"));
    INI_ReadWrite(t.m, 2, Q("BEFEHLE"), Q("Senden"), Q("Grüße €"), Q("ostra_empf"));
    // The bytes show the encoding: ü, ß and € are the single bytes FC, DF and 80, where UTF-8
    // would take two or three each. The literal is split after \xDF because a hex escape swallows
    // every hex digit that follows, and the e of Grüße is one.
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[OPTIONEN]\r\nEndzeichen=3\r\n[BEFEHLE]\r\nSenden=Gr\xFC\xDF"
                                              "e \x80\r\n");
    // Section and key are found without regard to case, and the stored 3 wins over the default 13.
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("optionen"), Q("ENDZEICHEN"), Q("13"), Q("ostra_empf")), Q("3"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("BEFEHLE"), Q("Senden"), Q(""), Q("ostra_empf")), Q("Grüße €"));

    // Clearing the command keeps the key, empty: it no longer reads as the default.
    INI_ReadWrite(t.m, 2, Q("BEFEHLE"), Q("Senden"), Q(""), Q("ostra_empf"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("BEFEHLE"), Q("Senden"), Q("x"), Q("ostra_empf")), Q(""));
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, ReadsAFileAsWindowsWroteIt) {
    TestModul t;
    // Holds two traps: the key 03 stands twice, and the first one counts; Lang is 300 characters
    // long, more than a read returns.
    t.schreibe("kunde/kunde.ini",
               QByteArray("[DATENSATZ]\r\n03=|x|12-20|\r\nName=M\xFCller\r\n03=doppelt\r\n") +
                   "Lang=" + QByteArray(300, '7') + "\r\n");
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("03"), Q("|||"), Q("kunde")), Q("|x|12-20|"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("Name"), Q(""), Q("kunde")), Q("Müller"));
    // The value is cut to its first 254 characters without any error.
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("Lang"), Q(""), Q("kunde")), QString(254, u'7'));
}

TEST(INI_ReadWrite, RoundsTheModeAndIgnoresOtherModes) {
    struct Fall {
        double modus;
        bool liest;
        bool schreibt;
    };
    // A half rounds to the even number: 0.5 becomes 0 and does nothing, while 1.5 and 2.5 both
    // become 2 and write. 1.4 rounds down to 1 and reads.
    const Fall faelle[] = {{1, true, false},   {1.4, true, false}, {0.5, false, false}, {1.5, false, true},
                           {2.5, false, true}, {2, false, true},   {3, false, false},   {-1, false, false}};
    for (const auto& f : faelle) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
        const QString r = INI_ReadWrite(t.m, f.modus, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
        // Only a read returns text; a write and an unknown mode give an empty string, not the
        // value passed in.
        EXPECT_EQ(r, f.liest ? Q("alt") : Q("")) << "mode " << f.modus;
        EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), f.schreibt ? "[A]\r\nk=neu\r\n" : "[A]\r\nk=alt\r\n")
            << "mode " << f.modus;
        EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    }
}

TEST(INI_ReadWrite, AWriteWithoutCustomerDirectoryIsLostSilently) {
    // Passing false leaves the customer directory out, so the write has no place to go.
    TestModul t(false);
    INI_ReadWrite(t.m, 2, Q("ANZEIGE"), Q("StartX"), Q("5"), Q("ostra_empf"));
    EXPECT_FALSE(QFileInfo::exists(qtPfad(t.m.s.KundenPfad)));
    // Nothing at all may appear in the base directory, neither the missing folder nor a leftover
    // of the attempt.
    EXPECT_EQ(QDir(t.verzeichnis.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The lost 5 is not remembered either: the next read falls back to its default.
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("ANZEIGE"), Q("StartX"), Q("10"), Q("ostra_empf")), Q("10"));
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, AFailedReplaceLeavesTheOldFileAndReportsNothing) {
    TestModul t;
    t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
    // Makes the replacing of this one path fail, while reading it still works.
    t.dateien.schreibFehler.insert(t.kunde(Q("ostra_empf.ini")));
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=alt\r\n");
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

// A file that is there but is not read (beyond the bound, a second name): its keys give their
// defaults and the reason; a write leaves it as it is and makes no copy of it.
TEST(INI_ReadWrite, AFileItDoesNotReadGivesDefaultsAndIsNeverWrittenOver) {
    struct Fall {
        const char* name;
        std::function<void(TestModul&)> anlegen;
        const char* grund;
    };
    const Fall faelle[] = {
        {"one byte beyond 1 MiB",
         [](TestModul& t) {
             const QByteArray kopf = "[A]\r\nk=alt\r\n";
             // The head is 12 bytes long, so IniGrenze - 11 semicolons bring the file to IniGrenze
             // + 1. The filler is one long line without a key, so k stays the only one.
             t.schreibe("kunde/ostra_empf.ini", kopf + QByteArray(IniGrenze - kopf.size() + 1, ';'));
         },
         "größer als 1 MiB"},
        {"a second name",
         [](TestModul& t) {
             t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
             // A hard link gives one inode two names; putting a new file under one name would part
             // it from the other. ASSERT_EQ returns from this lambda alone, which therefore has to
             // return void.
             ASSERT_EQ(::link(t.kunde("ostra_empf.ini").c_str(), t.kunde("zweiter.name").c_str()), 0);
         },
         "mehreren Namen"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TestModul t;
        f.anlegen(t);
        const QByteArray vorher = t.lies("kunde/ostra_empf.ini");
        // Taken before any call, so that the comparison after the write also catches a copy or
        // temporary file left in the directory.
        const QStringList dateien = QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files);
        EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("A"), Q("k"), Q("vorgabe"), Q("ostra_empf")), Q("vorgabe"));
        // The reason begins with the path as it is shown to people, so the user can tell which
        // file is meant.
        EXPECT_TRUE(t.m.l.Lesefehler.startsWith(t.kunde("ostra_empf.ini").anzeige() + Q(": ")));
        EXPECT_TRUE(t.m.l.Lesefehler.contains(Q(f.grund))) << t.m.l.Lesefehler.toStdString();
        INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
        EXPECT_TRUE(t.lies("kunde/ostra_empf.ini") == vorher);
        EXPECT_TRUE(t.m.l.Schreibfehler.contains(Q(f.grund))) << t.m.l.Schreibfehler.toStdString();
        EXPECT_TRUE(t.m.l.Schreibfehler.endsWith(Q(", bleibt unverändert")));
        EXPECT_EQ(QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files), dateien);
        EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    }
    // At the bound itself the file is read and written as any other.
    TestModul t;
    const QByteArray kopf = "[A]\r\nk=alt\r\n";
    // Exactly IniGrenze bytes. The new value neu is as long as alt, so the file is still at the
    // bound after the write.
    t.schreibe("kunde/ostra_empf.ini", kopf + QByteArray(IniGrenze - kopf.size(), ';'));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("A"), Q("k"), Q("vorgabe"), Q("ostra_empf")), Q("alt"));
    EXPECT_TRUE(t.m.l.Lesefehler.isEmpty());
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    EXPECT_TRUE(t.m.l.Schreibfehler.isEmpty()) << t.m.l.Schreibfehler.toStdString();
    EXPECT_TRUE(t.lies("kunde/ostra_empf.ini").startsWith("[A]\r\nk=neu\r\n;"));
}

// A value that already stands in the file is not written again: the file keeps its inode and
// its time, and so costs nothing and risks nothing.
TEST(INI_ReadWrite, AWriteOfTheValueThatStandsThereLeavesTheFileUntouched) {
    TestModul t;
    // The spaces around the equals sign are deliberate: the comparison must see 700 without them,
    // and a real change must keep them.
    t.schreibe("kunde/ostra_empf.ini", "[ANZEIGE]\r\nStartX = 700\r\n");
    const QByteArray pfad = t.kunde("ostra_empf.ini").bytes();
    // Sets both times far into the past, so that even a write within the same second would show in
    // st_mtim.
    const timespec alt[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pfad.constData(), alt, 0), 0);
    struct stat vorher {};
    ASSERT_EQ(::stat(pfad.constData(), &vorher), 0);
    INI_ReadWrite(t.m, 2, Q("ANZEIGE"), Q("StartX"), Q("700"), Q("ostra_empf"));
    EXPECT_TRUE(t.m.l.Schreibfehler.isEmpty());
    struct stat nachher {};
    ASSERT_EQ(::stat(pfad.constData(), &nachher), 0);
    // A replaced file would have a new inode, and one written in place a new modification time.
    // The change time also moves when only the metadata is touched, and it cannot be set back
    // through utimensat.
    EXPECT_EQ(nachher.st_ino, vorher.st_ino);
    EXPECT_EQ(nachher.st_mtim.tv_sec, vorher.st_mtim.tv_sec);
    EXPECT_EQ(nachher.st_ctim.tv_nsec, vorher.st_ctim.tv_nsec);
    // Another value is written as always.
    INI_ReadWrite(t.m, 2, Q("ANZEIGE"), Q("StartX"), Q("710"), Q("ostra_empf"));
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[ANZEIGE]\r\nStartX = 710\r\n");
}

TEST(INI_ReadWrite, KeepsTheFilesPermissions) {
    TestModul t;
    t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
    const QByteArray pfad = t.kunde("ostra_empf.ini").bytes();
    ASSERT_EQ(::chmod(pfad.constData(), 0640), 0);
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    struct stat st {};
    ASSERT_EQ(::stat(pfad.constData(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits together with set-id
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=neu\r\n");
    // The settings file must be alone in its directory: no temporary or backup file stays behind.
    EXPECT_EQ(QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files), QStringList{Q("ostra_empf.ini")});
}

TEST(INI_ReadWrite, TrapsAFailureReportsItAndReturnsEmpty) {
    struct Fall {
        double modus;
        const char* wert;
    };
    // The message must quote the mode as it was passed: 1.25 acts as a read but is reported as
    // 1.25, not as 1.
    for (const Fall f : {Fall{1, "1"}, Fall{2, "2"}, Fall{1.25, "1.25"}}) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
        t.dateien.wirft = true;
        // After a failure even a read returns empty text and not its default neu, so a caller
        // cannot count on the default here.
        EXPECT_EQ(INI_ReadWrite(t.m, f.modus, Q("A"), Q("k"), Q("neu"), Q("ostra_empf")), QString());
        ASSERT_EQ(t.oberflaeche.meldungen.size(), 1u);
        EXPECT_EQ(t.oberflaeche.meldungen[0].titel, Q("Programmfehler"));
        EXPECT_EQ(t.oberflaeche.meldungen[0].text, Q("Routine: INI_ReadWrite\r\rWert: ") + Q(f.wert) +
                                                       Q("\r\rFehler: Erzwungener Fehler (75)"));
        EXPECT_EQ(t.oberflaeche.meldungen[0].stil, 0x10);
        EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=alt\r\n");
        // The trap holds only for that call.
        EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("A"), Q("k"), Q(""), Q("ostra_empf")), Q("alt"));
    }
}

} // namespace
} // namespace ostra
