/*
 * Splits byte strings into valid UTF-8 sequences and single stray bytes, and builds the shown
 * text, the caseless comparison and the lower-case name on that one walk. The walk hands each
 * piece to one of two callbacks, so all three agree on what counts as a character. The path
 * operations skip decoding: they cut or join a copy of the bytes at "/" and return a new path.
 */
#include "foundation/pfad.h"

#include "foundation/ansi.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace ostra {
namespace {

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
    // 0xC0 and 0xC1 are left out because a two-byte form starting with them could only encode a
    // value below 0x80.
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
    // Has to come before the loop: a sequence cut off by the end of the text would otherwise be
    // read past that end.
    if (rest < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        z = (z << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 AF gives 0x2F, below the 0x800 a
    // three-byte form must reach, and F4 90 80 80 gives 0x110000.
    if (z < kleinster || z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF))
        return 0;
    zeichen = z;
    return n;
}

// Walks `bytes`: each valid UTF-8 sequence as its code point, each other byte on its own.
template <typename Zeichen, typename Byte> void zerlegen(QByteArrayView bytes, Zeichen zeichen, Byte byte) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t z = 0;
        const int laenge = folgeLaenge(p + i, n - i, z);
        // Steps over one byte, not over the length the lead byte announced, so that valid text
        // right behind it is kept. In "Gr\xe4fe" the E4 announces three bytes, but "f" continues
        // nothing: E4 goes out alone and "f" is read afresh.
        if (laenge == 0) {
            byte(p[i]);
            ++i;
            continue;
        }
        zeichen(z, QByteArrayView(bytes.data() + i, laenge));
        i += laenge;
    }
}

// The reverse of folgeLaenge: U+00E4 becomes C3 A4. `z` is not checked here, so the caller must
// pass a valid code point.
void utf8Anhaengen(QByteArray& bytes, char32_t z) {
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
}

// A name as a sequence to compare without case: folded code points, and each byte that is
// no valid UTF-8 above every code point, so that it equals only itself.
std::u32string gefaltet(QByteArrayView name) {
    std::u32string folge;
    folge.reserve(static_cast<size_t>(name.size()));
    zerlegen(
        name, [&](char32_t z, QByteArrayView) { folge.push_back(QChar::toCaseFolded(z)); },
        [&](unsigned char b) { folge.push_back(0x110000 + b); });
    return folge;
}

} // namespace

QString pfadAnzeige(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    zerlegen(
        bytes, [&](char32_t z, QByteArrayView) { text.append(QChar::fromUcs4(z)); },
        [&](unsigned char b) { text.append(ausAnsi(QByteArray(1, static_cast<char>(b)))); });
    return text;
}

QString Pfad::anzeige() const {
    return pfadAnzeige(bytes_);
}

// A leading "/" does not make `relativ` absolute: "/kunde" / "//ini" is "/kunde/ini". An empty
// `relativ` still adds the "/", so "/kunde" becomes "/kunde/".
Pfad Pfad::operator/(QByteArrayView relativ) const {
    while (relativ.startsWith('/'))
        relativ = relativ.sliced(1);
    QByteArray b = bytes_;
    if (!b.isEmpty() && !b.endsWith('/'))
        b.append('/');
    b.append(relativ);
    return Pfad(b);
}

Pfad Pfad::operator+(QByteArrayView mehr) const {
    QByteArray b = bytes_;
    b.append(mehr);
    return Pfad(b);
}

Pfad Pfad::ohneSchraegstrich() const {
    QByteArray b = bytes_;
    while (b.size() > 1 && b.endsWith('/'))
        b.chop(1);
    return Pfad(b);
}

// Closing slashes go first, so "/a/b/" gives "/a" just as "/a/b" does. The loop then drops a run
// of slashes before the last component: "/a//b" gives "/a", and "//x" ends at position 0, which
// stands for "/". The root is its own folder.
Pfad Pfad::ordner() const {
    const QByteArray b = ohneSchraegstrich().bytes_;
    qsizetype schnitt = b.lastIndexOf('/');
    if (schnitt < 0)
        return {};
    while (schnitt > 0 && b[schnitt - 1] == '/')
        --schnitt;
    return Pfad(schnitt == 0 ? QByteArray("/") : b.left(schnitt));
}

// The root has no name. Without any "/" lastIndexOf gives -1, so the cut starts at 0 and the whole
// text is the name.
QByteArray Pfad::name() const {
    const QByteArray b = ohneSchraegstrich().bytes_;
    return b == "/" ? QByteArray() : b.mid(b.lastIndexOf('/') + 1);
}

// Equal bytes settle it without folding. Different byte lengths do not rule a match out: the
// Kelvin sign U+212A takes three bytes and folds to "k".
bool gleicherNameOhneFall(QByteArrayView a, QByteArrayView b) {
    return a == b || gefaltet(a) == gefaltet(b);
}

QByteArray kleinerName(QByteArrayView name) {
    QByteArray klein;
    klein.reserve(name.size());
    zerlegen(
        name, [&](char32_t z, QByteArrayView) { utf8Anhaengen(klein, QChar::toLower(z)); },
        [&](unsigned char b) { klein.append(static_cast<char>(b)); });
    return klein;
}

Pfad programmVerzeichnisLesen() {
    QByteArray puffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), static_cast<size_t>(puffer.size()));
    // readlink cuts a long target without reporting it, so a result that fills the buffer counts
    // as a failure.
    if (n <= 0 || n >= puffer.size())
        return {};
    // readlink writes no closing NUL; this cut is what separates the path from the uninitialized
    // rest of the buffer.
    puffer.truncate(n);
    qsizetype schnitt = puffer.lastIndexOf('/');
    while (schnitt > 0 && puffer[schnitt - 1] == '/')
        --schnitt;
    if (schnitt < 0)
        return {};
    return Pfad(schnitt == 0 ? QByteArray("/") : puffer.left(schnitt));
}

} // namespace ostra
