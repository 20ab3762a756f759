// Readable GoogleTest output for Qt texts and bytes: bytes as a C string with escapes, so a
// CR, a NUL or a Windows-1252 byte in a failing comparison shows where it is.
#pragma once

#include "foundation/pfad.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    static const char hex[] = "0123456789abcdef";
    *os << '"';
    const qsizetype zeigen = bytes.size() > 400 ? 400 : bytes.size();
    for (qsizetype i = 0; i < zeigen; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (c == '"' || c == '\\')
            *os << '\\' << c;
        else if (c < 0x20 || c >= 0x7f)
            *os << "\\x" << hex[c >> 4] << hex[c & 15];
        else
            *os << c;
    }
    *os << '"';
    if (zeigen < bytes.size())
        *os << "... (" << bytes.size() << " bytes)";
}

inline void PrintTo(const QString& text, std::ostream* os) {
    PrintTo(text.toUtf8(), os);
}

namespace ostra {
// A path as its bytes.
inline void PrintTo(const Pfad& pfad, std::ostream* os) {
    ::PrintTo(pfad.bytes(), os);
}
} // namespace ostra
