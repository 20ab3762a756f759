/*
 * Turns the line settings of a DCB into changes on a termios structure in memory; no device is
 * touched here. anwenden drives the other functions: it works on a copy, makes that raw, lays
 * speed, parity, data bits, stop bits and flow control over it, and hands it back only when
 * nothing can fail any more. A rate that termios has no constant for leaves through sonderRate,
 * for the caller to set by another route.
 */
#include "port/termios_abbild.h"

#include <array>
#include <utility>

namespace ostra::abbild {

// Only an exact match counts: 9600 gives B9600, while 31250 gives nothing rather than a neighbour.
// On Linux the constants are codes and not the rates themselves, so a plain number must not be
// cast to speed_t.
std::optional<speed_t> baudKonstante(uint32_t rate) {
    static constexpr std::array<std::pair<uint32_t, speed_t>, 30> tafel{{
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    }};
    for (const auto& [wert, konstante] : tafel)
        if (wert == rate)
            return konstante;
    return std::nullopt;
}

void roh(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | IMAXBEL | IUCLC | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

void paritaet(termios& t, DCB::Paritaet p) {
    // All three bits go first, since the cases only set bits: a line changed from Mark to Gerade
    // would otherwise keep CMSPAR and PARODD.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (p) {
    case DCB::Paritaet::Keine:
        break;
    case DCB::Paritaet::Gerade:
        t.c_cflag |= PARENB;
        break;
    case DCB::Paritaet::Ungerade:
        t.c_cflag |= PARENB | PARODD;
        break;
    case DCB::Paritaet::Mark: // "stick" parity: PARODD picks the constant 1
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case DCB::Paritaet::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
}

bool datenbits(termios& t, uint8_t bits) {
    tcflag_t groesse = 0;
    switch (bits) {
    case 5:
        groesse = CS5;
        break;
    case 6:
        groesse = CS6;
        break;
    case 7:
        groesse = CS7;
        break;
    case 8:
        groesse = CS8;
        break;
    default:
        return false;
    }
    // CSIZE is a field of several bits, so the old size is cleared first; on Linux, CS6 or-ed over
    // CS7 would read as CS8.
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | groesse;
    return true;
}

void stoppbits(termios& t, DCB::Stopp s) {
    if (s == DCB::Stopp::Eins)
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else
        t.c_cflag |= CSTOPB;
}

void fluss(termios& t, bool ausgang, bool eingang) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (ausgang)
        t.c_iflag |= IXON;
    if (eingang)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
}

bool anwenden(termios& t, const DCB& dcb, std::optional<uint32_t>& sonderRate) {
    // Cleared ahead of the early returns, so that a rate left from an earlier call is not taken
    // for this block's.
    sonderRate.reset();
    if (dcb.BaudRate == 0) {
        // No line settings in the block (its definition was rejected): the line keeps its
        // speed, parity and bits, and is still made raw with the flow control asked for.
        termios neu = t;
        roh(neu);
        fluss(neu, dcb.fOutX, dcb.fInX);
        t = neu;
        return true;
    }
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return false;
    termios neu = t;
    roh(neu);
    if (const auto konstante = baudKonstante(dcb.BaudRate)) {
        cfsetispeed(&neu, *konstante);
        cfsetospeed(&neu, *konstante);
    } else {
        sonderRate = dcb.BaudRate;
    }
    paritaet(neu, dcb.Parity);
    datenbits(neu, dcb.ByteSize);
    stoppbits(neu, dcb.StopBits);
    // Must come after roh, which clears IXON and IXOFF.
    fluss(neu, dcb.fOutX, dcb.fInX);
    t = neu;
    return true;
}

} // namespace ostra::abbild
