/*
 * Checks that ausAnsi and nachAnsi convert between Windows-1252 bytes and QString without loss,
 * and what nachAnsi writes for characters without a byte there.
 */
#include "foundation/ansi.h"
#include "foundation/druck.h"

#include <QSet>

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Ansi, AllByteValuesRoundTrip) {
    QByteArray alle;
    for (int b = 0; b < 256; ++b)
        alle.append(static_cast<char>(b));
    const QString text = ausAnsi(alle);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(nachAnsi(text), alle);
    // Different bytes give different characters, so nothing is folded on the way in.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256);
}

TEST(Ansi, MapsTheWindows1252Characters) {
    struct Fall {
        const char* utf8;
        QByteArray bytes;
    };
    // Byte 81 has no printable character in Windows-1252; it pairs with U+0081, in UTF-8 C2 81.
    const Fall faelle[] = {
        {"ä", "\xE4"}, {"Ä", "\xC4"}, {"ß", "\xDF"}, {"ü", "\xFC"},        {"€", "\x80"},  {"„", "\x84"},
        {"“", "\x93"}, {"–", "\x96"}, {"Ÿ", "\x9F"}, {"\xC2\x81", "\x81"}, {"A|1", "A|1"}, {"", ""},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(nachAnsi(QString::fromUtf8(f.utf8)), f.bytes) << f.utf8;
        EXPECT_EQ(ausAnsi(f.bytes), QString::fromUtf8(f.utf8)) << f.utf8;
    }
    // Apart from the table, since a const char* text ends at its first NUL.
    EXPECT_EQ(nachAnsi(QString(QChar(u'\0'))), QByteArray(1, '\0'));
}

TEST(Ansi, CharactersOutsideWindows1252BecomeQuestionMarks) {
    // One question mark per character, not per UTF-8 byte: Ω takes two, → three.
    EXPECT_EQ(nachAnsi(QString::fromUtf8("Ω→x")), "??x");
}

} // namespace
} // namespace ostra
