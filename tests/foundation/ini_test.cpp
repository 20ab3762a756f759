#include "foundation/druck.h"
#include "support/testmodul.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    EXPECT_EQ(QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, WritesCreateTheFileInWindows1252AndReadBack) {
    TestModul t;
    INI_ReadWrite(t.m, 2, Q("OPTIONEN"), Q("Endzeichen"), Q("3"), Q("ostra_empf"));
    INI_ReadWrite(t.m, 2, Q("BEFEHLE"), Q("Senden"), Q("Grüße €"), Q("ostra_empf"));
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[OPTIONEN]\r\nEndzeichen=3\r\n[BEFEHLE]\r\nSenden=Gr\xFC\xDF"
                                              "e \x80\r\n");
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("optionen"), Q("ENDZEICHEN"), Q("13"), Q("ostra_empf")), Q("3"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("BEFEHLE"), Q("Senden"), Q(""), Q("ostra_empf")), Q("Grüße €"));

    // Clearing the command keeps the key, empty: it no longer reads as the default.
    INI_ReadWrite(t.m, 2, Q("BEFEHLE"), Q("Senden"), Q(""), Q("ostra_empf"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("BEFEHLE"), Q("Senden"), Q("x"), Q("ostra_empf")), Q(""));
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, ReadsAFileAsWindowsWroteIt) {
    TestModul t;
    t.schreibe("kunde/kunde.ini",
               QByteArray("[DATENSATZ]\r\n03=|x|12-20|\r\nName=M\xFCller\r\n03=doppelt\r\n") +
                   "Lang=" + QByteArray(300, '7') + "\r\n");
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("03"), Q("|||"), Q("kunde")), Q("|x|12-20|"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("Name"), Q(""), Q("kunde")), Q("Müller"));
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("DATENSATZ"), Q("Lang"), Q(""), Q("kunde")), QString(254, u'7'));
}

TEST(INI_ReadWrite, RoundsTheModeAndIgnoresOtherModes) {
    struct Fall {
        double modus;
        bool liest;
        bool schreibt;
    };
    const Fall faelle[] = {{1, true, false},   {1.4, true, false}, {0.5, false, false}, {1.5, false, true},
                           {2.5, false, true}, {2, false, true},   {3, false, false},   {-1, false, false}};
    for (const auto& f : faelle) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
        const QString r = INI_ReadWrite(t.m, f.modus, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
        EXPECT_EQ(r, f.liest ? Q("alt") : Q("")) << "mode " << f.modus;
        EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), f.schreibt ? "[A]\r\nk=neu\r\n" : "[A]\r\nk=alt\r\n")
            << "mode " << f.modus;
        EXPECT_TRUE(t.oberflaeche.meldungen.empty());
    }
}

TEST(INI_ReadWrite, AWriteWithoutCustomerDirectoryIsLostSilently) {
    TestModul t(false);
    INI_ReadWrite(t.m, 2, Q("ANZEIGE"), Q("StartX"), Q("5"), Q("ostra_empf"));
    EXPECT_FALSE(QFileInfo::exists(qtPfad(t.m.s.KundenPfad)));
    EXPECT_EQ(QDir(t.verzeichnis.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("ANZEIGE"), Q("StartX"), Q("10"), Q("ostra_empf")), Q("10"));
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

TEST(INI_ReadWrite, AFailedReplaceLeavesTheOldFileAndReportsNothing) {
    TestModul t;
    t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
    t.dateien.schreibFehler.insert(t.kunde(Q("ostra_empf.ini")));
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=alt\r\n");
    EXPECT_TRUE(t.oberflaeche.meldungen.empty());
}

// A file that exists but cannot be read must not be replaced by one that holds one key.
class UnlesbaresDateisystem : public test::SteuerbaresDateisystem {
public:
    std::optional<QByteArray> lesen(const Pfad&) override { return std::nullopt; }
};

TEST(INI_ReadWrite, NeverReplacesAFileItCouldNotRead) {
    TestModul t;
    UnlesbaresDateisystem unlesbar;
    t.m.d.dateien = &unlesbar;
    t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\nj=1\r\n");
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=alt\r\nj=1\r\n");
    EXPECT_EQ(INI_ReadWrite(t.m, 1, Q("A"), Q("k"), Q("vorgabe"), Q("ostra_empf")), Q("vorgabe"));
}

TEST(INI_ReadWrite, KeepsTheFilesPermissions) {
    TestModul t;
    t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
    const QByteArray pfad = t.kunde("ostra_empf.ini").bytes();
    ASSERT_EQ(::chmod(pfad.constData(), 0640), 0);
    INI_ReadWrite(t.m, 2, Q("A"), Q("k"), Q("neu"), Q("ostra_empf"));
    struct stat st {};
    ASSERT_EQ(::stat(pfad.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(t.lies("kunde/ostra_empf.ini"), "[A]\r\nk=neu\r\n");
    EXPECT_EQ(QDir(qtPfad(t.m.s.KundenPfad)).entryList(QDir::Files), QStringList{Q("ostra_empf.ini")});
}

TEST(INI_ReadWrite, TrapsAFailureReportsItAndReturnsEmpty) {
    struct Fall {
        double modus;
        const char* wert;
    };
    for (const Fall f : {Fall{1, "1"}, Fall{2, "2"}, Fall{1.25, "1.25"}}) {
        TestModul t;
        t.schreibe("kunde/ostra_empf.ini", "[A]\r\nk=alt\r\n");
        t.dateien.wirft = true;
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
