#include "foundation/pfad.h"

#include <climits>
#include <unistd.h>

namespace ostra {
namespace {

constexpr char16_t kErsatzAnfang = 0xDC80;

// Length of the valid UTF-8 sequence at `p` (1 to 4), or 0 when the byte there starts none.
// Overlong forms, encoded surrogates and code points above U+10FFFF are not valid.
int folgeLaenge(const unsigned char* p, qsizetype rest, char32_t& zeichen) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        zeichen = b;
        return 1;
    }
    int n = 0;
    char32_t z = 0;
    char32_t kleinster = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        z = b & 0x1F;
        kleinster = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        z = b & 0x0F;
        kleinster = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        z = b & 0x07;
        kleinster = 0x10000;
    } else {
        return 0;
    }
    if (rest < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        z = (z << 6) | (p[i] & 0x3F);
    }
    if (z < kleinster || z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF))
        return 0;
    zeichen = z;
    return n;
}

} // namespace

QString pfadText(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t z = 0;
        const int laenge = folgeLaenge(p + i, n - i, z);
        if (laenge == 0) {
            text.append(QChar(static_cast<char16_t>(kErsatzAnfang + (p[i] - 0x80))));
            ++i;
            continue;
        }
        if (z >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(z)));
            text.append(QChar(QChar::lowSurrogate(z)));
        } else {
            text.append(QChar(static_cast<char16_t>(z)));
        }
        i += laenge;
    }
    return text;
}

QByteArray pfadBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    auto anhaengen = [&](char32_t z) {
        if (z < 0x80) {
            bytes.append(static_cast<char>(z));
        } else if (z < 0x800) {
            bytes.append(static_cast<char>(0xC0 | (z >> 6)));
            bytes.append(static_cast<char>(0x80 | (z & 0x3F)));
        } else if (z < 0x10000) {
            bytes.append(static_cast<char>(0xE0 | (z >> 12)));
            bytes.append(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (z & 0x3F)));
        } else {
            bytes.append(static_cast<char>(0xF0 | (z >> 18)));
            bytes.append(static_cast<char>(0x80 | ((z >> 12) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (z & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= kErsatzAnfang && c <= 0xDCFF) {
            bytes.append(static_cast<char>(0x80 + (c - kErsatzAnfang)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            anhaengen(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            anhaengen(0xFFFD);
        } else {
            anhaengen(c);
        }
    }
    return bytes;
}

namespace {

// Each character through `wandeln`; the escape surrogates (and any other lone surrogate)
// stay as they are: they have no case.
template <typename Wandeln> QString zeichenweise(const QString& text, Wandeln wandeln) {
    QString ergebnis;
    ergebnis.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t z = wandeln(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ergebnis.append(QChar::fromUcs4(z));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            ergebnis.append(QChar(c));
        } else {
            ergebnis.append(QChar(static_cast<char16_t>(wandeln(c))));
        }
    }
    return ergebnis;
}

QString gefaltet(QByteArrayView name) {
    return zeichenweise(pfadText(name), [](char32_t z) { return QChar::toCaseFolded(z); });
}

} // namespace

bool gleicherNameOhneFall(QByteArrayView a, QByteArrayView b) {
    return a == b || gefaltet(a) == gefaltet(b);
}

QByteArray kleinerName(QByteArrayView name) {
    return pfadBytes(zeichenweise(pfadText(name), [](char32_t z) { return QChar::toLower(z); }));
}

QString programmVerzeichnisLesen() {
    QByteArray puffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), static_cast<size_t>(puffer.size()));
    if (n <= 0 || n >= puffer.size())
        return {};
    puffer.truncate(n);
    qsizetype schnitt = puffer.lastIndexOf('/');
    while (schnitt > 0 && puffer[schnitt - 1] == '/')
        --schnitt;
    if (schnitt < 0)
        return {};
    return pfadText(schnitt == 0 ? QByteArrayView("/") : QByteArrayView(puffer).first(schnitt));
}

} // namespace ostra
