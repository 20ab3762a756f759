/*
 * Converts between Windows-1252 bytes and UTF-16 one unit at a time, so length and positions stay
 * the same; one table for 0x80 to 0x9F is indexed to decode and searched to encode.
 */
#include "foundation/ansi.h"

#include <array>

namespace ostra {
namespace {

// 0x80 ... 0x9F
constexpr std::array<char16_t, 32> kOben = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char zuByte(char16_t z) {
    if (z < 0x80 || (z >= 0xA0 && z <= 0xFF))
        return static_cast<char>(z);
    // U+20AC stands at index 0 and gives 0x80, while U+0080 itself is not in the table and ends as
    // "?".
    for (size_t i = 0; i < kOben.size(); ++i)
        if (kOben[i] == z)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString ausAnsi(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* ziel = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Byte 0x96 takes index 22, U+2013.
        ziel[i] = (b >= 0x80 && b < 0xA0) ? QChar(kOben[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArray nachAnsi(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    // Goes by UTF-16 units: a surrogate pair becomes two "?".
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = zuByte(text[i].unicode());
    return bytes;
}

} // namespace ostra
