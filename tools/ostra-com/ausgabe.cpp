/*
 * Turns a stream's output into text that a terminal cannot take as commands. Characters written to
 * the stream arrive in overflow or xsputn and gather in zeile_ until a line end, a flush or the
 * destructor. Then weitergeben runs them through Sichtbar and puts the result into the stream's
 * former buffer, ziel_. Sichtbar decides byte by byte, and asks utf8Laenge from 0x80 upwards.
 */
#include "ausgabe.h"

#include <cstdio>

namespace ostra::com {
namespace {

void alsHex(std::string& aus, unsigned char byte) {
    // Four characters and the terminating zero: 0x1B becomes \x1b.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    aus += text;
}

// The length of the valid UTF-8 sequence at the start of `rest` (1 to 4), or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8Laenge(std::string_view rest, char32_t& zeichen) {
    // `rest` must not be empty. `zeichen` may be written even when the result is 0, so it counts
    // only with a length.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char erstes = b(0);
    std::size_t laenge = 0;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms.
    if (erstes >= 0xC2 && erstes <= 0xDF) {
        laenge = 2;
        zeichen = erstes & 0x1F;
    } else if (erstes >= 0xE0 && erstes <= 0xEF) {
        laenge = 3;
        zeichen = erstes & 0x0F;
    } else if (erstes >= 0xF0 && erstes <= 0xF4) {
        laenge = 4;
        zeichen = erstes & 0x07;
    } else {
        return 0;
    }
    if (rest.size() < laenge)
        return 0;
    for (std::size_t i = 1; i < laenge; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: C2 9B gives 0x02 << 6 | 0x1B = 0x9B.
        zeichen = (zeichen << 6) | (b(i) & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    const char32_t kleinstes[] = {0, 0, 0x80, 0x800, 0x10000};
    if (zeichen < kleinstes[laenge] || zeichen > 0x10FFFF || (zeichen >= 0xD800 && zeichen <= 0xDFFF))
        return 0;
    return laenge;
}

} // namespace

std::string Sichtbar(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7F && byte != '\\')) {
            aus += static_cast<char>(byte);
            ++i;
        } else if (byte == '\\') {
            // Doubled, so that a literal "\x1b" in the data stays distinct from an escaped ESC
            // byte.
            aus += "\\\\";
            ++i;
        } else if (byte < 0x80) { // C0 controls and DEL
            alsHex(aus, byte);
            ++i;
        } else {
            char32_t zeichen = 0;
            const std::size_t laenge = utf8Laenge(text.substr(i), zeichen);
            if (laenge == 0) {
                // Only one byte is consumed, since the next may begin a valid character: E2 41
                // becomes \xe2A.
                alsHex(aus, byte);
                ++i;
            } else if (zeichen <= 0x9F) { // the C1 controls (CSI is U+009B)
                for (std::size_t k = 0; k < laenge; ++k)
                    alsHex(aus, static_cast<unsigned char>(text[i + k]));
                i += laenge;
            } else {
                aus.append(text.substr(i, laenge));
                i += laenge;
            }
        }
    }
    return aus;
}

// No put area is ever set, so single characters reach overflow one by one. The stream must outlive
// this object.
Entschaerfer::Entschaerfer(std::ostream& strom) : strom_(strom), ziel_(strom.rdbuf()) {
    strom_.rdbuf(this);
}

Entschaerfer::~Entschaerfer() {
    weitergeben();
    ziel_->pubsync();
    strom_.rdbuf(ziel_);
}

void Entschaerfer::weitergeben() {
    if (zeile_.empty())
        return;
    const std::string sichtbar = Sichtbar(zeile_);
    ziel_->sputn(sichtbar.data(), static_cast<std::streamsize>(sichtbar.size()));
    zeile_.clear();
}

Entschaerfer::int_type Entschaerfer::overflow(int_type zeichen) {
    if (traits_type::eq_int_type(zeichen, traits_type::eof()))
        return traits_type::not_eof(zeichen);
    zeile_ += traits_type::to_char_type(zeichen);
    if (zeile_.back() == '\n')
        weitergeben();
    return zeichen;
}

std::streamsize Entschaerfer::xsputn(const char* daten, std::streamsize anzahl) {
    zeile_.append(daten, static_cast<std::size_t>(anzahl));
    // Whole lines go on; a line begun waits for its end, so that no UTF-8 sequence is cut.
    const std::size_t ende = zeile_.rfind('\n');
    if (ende != std::string::npos) {
        // Saved first, because weitergeben empties zeile_. With "ab" waiting, "c\nd" sends "abc\n"
        // on and keeps "d".
        std::string rest = zeile_.substr(ende + 1);
        zeile_.resize(ende + 1);
        weitergeben();
        zeile_ = std::move(rest);
    }
    return anzahl;
}

// A flush also hands on an unfinished line, so it belongs between whole characters.
int Entschaerfer::sync() {
    weitergeben();
    return ziel_->pubsync();
}

} // namespace ostra::com
