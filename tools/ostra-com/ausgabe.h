// What ostra-com prints is data: link targets, device and file names, settings from the shared
// folders, the system's texts. Any member may plant an ESC sequence in them (a window title, a
// cleared screen, an OSC 52 clipboard write), and root's terminal would obey it. So every byte
// that goes to stdout or stderr passes one function, Sichtbar, on its way: control bytes, and
// whatever is not valid UTF-8, are written as \xHH, a backslash as \\; the line end stays.
// Entschaerfer puts it between a stream and its buffer, so no output line can go round it.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace ostra::com {

// `text` as it may reach a terminal: C0 controls (but the line end), DEL, C1 controls (also
// as UTF-8, U+0080 to U+009F) and every byte of an invalid UTF-8 sequence as \xHH; "\" as
// "\\". Valid UTF-8 text (the German texts, a path in UTF-8) stays as it is.
std::string Sichtbar(std::string_view text);

// Takes the place of `strom`'s buffer for its life: what is written goes through Sichtbar,
// line by line, to the stream's own buffer; the destructor writes the rest and puts the
// buffer back.
class Entschaerfer : public std::streambuf {
public:
    explicit Entschaerfer(std::ostream& strom);
    ~Entschaerfer() override;
    Entschaerfer(const Entschaerfer&) = delete;
    Entschaerfer& operator=(const Entschaerfer&) = delete;

protected:
    int_type overflow(int_type zeichen) override;
    std::streamsize xsputn(const char* daten, std::streamsize anzahl) override;
    int sync() override;

private:
    void weitergeben();

    std::ostream& strom_;
    std::streambuf* ziel_;
    std::string zeile_; // what came since the last line end
};

} // namespace ostra::com
