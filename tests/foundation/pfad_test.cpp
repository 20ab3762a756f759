#include "foundation/druck.h"
#include "foundation/pfad.h"

#include <gtest/gtest.h>

#include <random>

namespace ostra {
namespace {

TEST(Pfad, EveryByteStringComesBackUnchanged) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray ein(1, static_cast<char>(b));
        EXPECT_EQ(pfadBytes(pfadText(ein)), ein) << b;
    }
    std::mt19937 zufall(12);
    for (int i = 0; i < 2000; ++i) {
        QByteArray ein(static_cast<qsizetype>(zufall() % 12), Qt::Uninitialized);
        for (char& c : ein)
            c = static_cast<char>(zufall() & 0xFF);
        ASSERT_EQ(pfadBytes(pfadText(ein)), ein);
    }
}

TEST(Pfad, ValidUtf8IsDecodedAsItStands) {
    for (const char* utf8 : {"/opt/ostra-empfang", "/home/anna/Gräfe", "/tmp/€ 😀", ""}) {
        EXPECT_EQ(pfadText(utf8), QString::fromUtf8(utf8)) << utf8;
        EXPECT_EQ(pfadBytes(QString::fromUtf8(utf8)), QByteArray(utf8)) << utf8;
    }
}

// Each byte that starts no valid sequence stands alone as U+DC80 + byte; what follows it is
// decoded afresh.
TEST(Pfad, InvalidBytesBecomeLoneSurrogates) {
    struct Fall {
        QByteArray bytes;
        QString text;
    };
    const Fall faelle[] = {
        {"Gr\xe4"
         "fe",
         QStringLiteral("Gr") + QChar(0xDCE4) + QStringLiteral("fe")},            // Latin-1
        {"\xc0\x80", QString(QChar(0xDCC0)) + QChar(0xDC80)},                     // overlong NUL
        {"\xed\xa0\x80", QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)}, // encoded surrogate
        {"\xf4\x90\x80\x80",
         QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)}, // > U+10FFFF
        {"\xe2\x82", QString(QChar(0xDCE2)) + QChar(0xDC82)},                     // cut short
        {"\xe2\x82"
         "a",
         QString(QChar(0xDCE2)) + QChar(0xDC82) + QChar('a')},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(pfadText(f.bytes), f.text) << f.bytes.toHex().constData();
        EXPECT_EQ(pfadBytes(f.text), f.bytes) << f.bytes.toHex().constData();
    }
    // A lone surrogate that pfadText never makes has no byte of its own.
    EXPECT_EQ(pfadBytes(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
}

TEST(Pfad, NamesCompareWithoutCase) {
    EXPECT_TRUE(gleicherNameOhneFall("KUNDE.INI", "kunde.ini"));
    EXPECT_TRUE(gleicherNameOhneFall("Ostra_Empf.Ini", "ostra_empf.ini"));
    EXPECT_TRUE(gleicherNameOhneFall("GRÄFE", "gräfe"));
    EXPECT_FALSE(gleicherNameOhneFall("kunde.ini", "kunde.in"));
    EXPECT_FALSE(gleicherNameOhneFall("filter02.dat", "filter20.dat"));
    // Escaped bytes have no case: Latin-1 \xc4 and \xe4 stay two names.
    EXPECT_FALSE(gleicherNameOhneFall("GR\xc4"
                                      "FE",
                                      "gr\xe4"
                                      "fe"));
    EXPECT_TRUE(gleicherNameOhneFall("GR\xe4"
                                     "FE",
                                     "gr\xe4"
                                     "fe"));
    EXPECT_EQ(kleinerName("FILTER02.DAT"), QByteArray("filter02.dat"));
    EXPECT_EQ(kleinerName("GR\xe4"
                          "FE"),
              QByteArray("gr\xe4"
                         "fe"));
}

TEST(Pfad, TheProgramDirectoryIsTheTestProgramsOwn) {
    const QString verzeichnis = programmVerzeichnisLesen();
    ASSERT_FALSE(verzeichnis.isEmpty());
    EXPECT_FALSE(verzeichnis.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(verzeichnis.startsWith(QLatin1Char('/')));
}

} // namespace
} // namespace ostra
