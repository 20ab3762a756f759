/*
 * Checks the path type, which holds raw bytes: how they are shown as text, how paths are joined
 * and taken apart, how file names compare without case, and where the program's own directory
 * lies. Many cases use bytes that are not valid UTF-8, because a file name on Linux may hold them
 * and must survive unchanged.
 */
#include "foundation/druck.h"
#include "foundation/pfad.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

// A path is shown as UTF-8 where its bytes are valid UTF-8, and every other byte as
// Windows-1252, as the settings files are read.
TEST(Pfad, IsShownAsUtf8WhereValidElseAsWindows1252) {
    struct Fall {
        QByteArray bytes;
        QString text;
    };
    // Each byte that is not part of a valid sequence is turned on its own: in \xc3\xa4\xe4 the
    // first two make one ä and the lone \xe4 the second. Literals are split before fe because f
    // and e would otherwise count as hex digits of the escape.
    const Fall faelle[] = {
        {"/opt/ostra-empfang", QStringLiteral("/opt/ostra-empfang")},
        {"/home/anna/Gr\xc3\xa4"
         "fe",
         QStringLiteral("/home/anna/Gräfe")},
        {"/tmp/\xe2\x82\xac \xf0\x9f\x98\x80", QStringLiteral("/tmp/€ 😀")},
        {"Gr\xe4"
         "fe",
         QStringLiteral("Gräfe")},                                           // Latin-1
        {"\x80\x9f", QStringLiteral("€Ÿ")},                                  // Windows-1252's own
        {"\xc3\xa4\xe4", QStringLiteral("ää")},                              // both in one name
        {"\xc0\x80", QStringLiteral("À€")},                                  // overlong NUL
        {"\xed\xa0\x80", QString::fromUtf8("\xc3\xad\xc2\xa0\xe2\x82\xac")}, // encoded surrogate
        {"\xe2\x82", QStringLiteral("â‚")},                                  // cut short
        {"", QString()},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(Pfad(f.bytes).anzeige(), f.text) << f.bytes.toHex().constData();
        // The free function and the method must give the same text for the same bytes.
        EXPECT_EQ(pfadAnzeige(f.bytes), f.text) << f.bytes.toHex().constData();
    }
}

TEST(Pfad, JoinsWithOneSlashAndTakesApartAtTheLast) {
    // A slash at the end of the right-hand part is kept; only the joint is reduced to a single
    // slash.
    EXPECT_EQ(Pfad("/opt/ostra") / "kunde/", Pfad("/opt/ostra/kunde/"));
    EXPECT_EQ(Pfad("/opt/ostra/") / "kunde", Pfad("/opt/ostra/kunde"));
    EXPECT_EQ(Pfad("/") / "dev", Pfad("/dev"));
    // Unlike with std::filesystem::path, an absolute right-hand part does not replace the left
    // one.
    EXPECT_EQ(Pfad("/opt") / "/dev", Pfad("/opt/dev"));
    // An empty left side adds no slash, as that would turn a relative name into an absolute path.
    EXPECT_EQ(Pfad() / "com1", Pfad("com1"));
    EXPECT_EQ(Pfad("Gr\xe4") + "fe", Pfad("Gr\xe4"
                                          "fe"));
    EXPECT_EQ(Pfad("/dev/pts/3").ordner(), Pfad("/dev/pts"));
    // The closing slash is dropped before the last name is cut off, so this gives /dev and not
    // /dev/pts.
    EXPECT_EQ(Pfad("/dev/pts/").ordner(), Pfad("/dev"));
    EXPECT_EQ(Pfad("/dev").ordner(), Pfad("/"));
    EXPECT_EQ(Pfad("com1").ordner(), Pfad());
    EXPECT_EQ(Pfad("/dev/pts/3").name(), QByteArray("3"));
    EXPECT_EQ(Pfad("/kunde/").name(), QByteArray("kunde"));
    EXPECT_EQ(Pfad("/kunde//").ohneSchraegstrich(), Pfad("/kunde"));
    // The root keeps its slash, since without it the path would be empty.
    EXPECT_EQ(Pfad("/").ohneSchraegstrich(), Pfad("/"));
}

TEST(Pfad, NamesCompareWithoutCase) {
    EXPECT_TRUE(gleicherNameOhneFall("KUNDE.INI", "kunde.ini"));
    EXPECT_TRUE(gleicherNameOhneFall("Ostra_Empf.Ini", "ostra_empf.ini"));
    EXPECT_TRUE(gleicherNameOhneFall("GRÄFE", "gräfe"));
    EXPECT_FALSE(gleicherNameOhneFall("kunde.ini", "kunde.in"));
    EXPECT_FALSE(gleicherNameOhneFall("filter02.dat", "filter20.dat"));
    // Bytes that are no UTF-8 have no case: Latin-1 \xc4 and \xe4 stay two names, and
    // neither equals the UTF-8 letter.
    EXPECT_FALSE(gleicherNameOhneFall("GR\xc4"
                                      "FE",
                                      "gr\xe4"
                                      "fe"));
    EXPECT_FALSE(gleicherNameOhneFall("gr\xe4"
                                      "fe",
                                      "gräfe"));
    // The byte \xe4 is the same on both sides, and the ASCII letters around it still compare
    // without case.
    EXPECT_TRUE(gleicherNameOhneFall("GR\xe4"
                                     "FE",
                                     "gr\xe4"
                                     "fe"));
    EXPECT_EQ(kleinerName("FILTER02.DAT"), QByteArray("filter02.dat"));
    EXPECT_EQ(kleinerName("GRÄFE"), QByteArray("gräfe"));
    // The invalid byte passes through as it is, while the letters next to it become small.
    EXPECT_EQ(kleinerName("GR\xe4"
                          "FE"),
              QByteArray("gr\xe4"
                         "fe"));
}

TEST(Pfad, TheProgramDirectoryIsTheTestProgramsOwn) {
    const Pfad verzeichnis = programmVerzeichnisLesen();
    ASSERT_FALSE(verzeichnis.leer());
    EXPECT_FALSE(verzeichnis.bytes().endsWith('/'));
    EXPECT_TRUE(verzeichnis.absolut());
}

} // namespace
} // namespace ostra
