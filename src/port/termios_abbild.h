// How the line settings of a DCB become a `struct termios`.
//
// Each function fills one part of the structure and leaves the rest alone, so that a table
// of cases can check it without a device. Only the Linux backend and its tests include
// this header: nothing above the port layer sees termios.
#pragma once

#include "port/port.h"

#include <termios.h>

#include <cstdint>
#include <optional>

namespace ostra::abbild {

// The B-constant of a rate, or nothing when termios has none (then termios2 must carry it).
std::optional<speed_t> baudKonstante(uint32_t rate);

// A raw line: bytes go out and come in as they are (no echo, no CR/LF translation, no
// signal characters, no flow control), the modem lines do not hang up on close and do not
// gate reading (CLOCAL), and a read would return at once. Speed, character size, parity
// and stop bits are left as they were.
void roh(termios& t);

void paritaet(termios& t, DCB::Paritaet p);
// 5 to 8; `false` and no change for anything else.
bool datenbits(termios& t, uint8_t bits);
// Linux knows no 1.5 stop bits: they become 2, the nearer setting for a receiver.
void stoppbits(termios& t, DCB::Stopp s);
// fOutX: our output obeys XON/XOFF from the peer; fInX: we send XOFF/XON when our input
// fills. Any other byte never resumes output (IXANY off), as on Windows.
void fluss(termios& t, bool ausgang, bool eingang);

// The whole block over `t` (raw, speed, parity, data and stop bits, flow). A rate without
// a B-constant leaves the speed as it was and sets `sonderRate`, for termios2. A block
// without line settings (rate 0: its definition was rejected) makes the line raw and sets
// the flow control only. False and `t` unchanged for data bits outside 5 to 8.
bool anwenden(termios& t, const DCB& dcb, std::optional<uint32_t>& sonderRate);

} // namespace ostra::abbild
