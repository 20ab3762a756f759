// The serial port functions the link is driven through.
//
// The module opens one device by its old DOS name ("com1" ... "com255"), configures it
// from a mode-command definition ("9600,n,8,1"), writes short lines to it and closes it.
// Nothing is ever read. Every function takes the handle that _lopen returned; with the
// handle -1 every one of them fails without effect. Writes never block past the deadline
// that SetCommTimeouts gave (10 ms per byte plus 10 ms): a peer holding XOFF costs the
// caller at most that, and the call reports how many bytes went out.
//
// ISeriell is the interface the logic sees; serial/port_linux.cpp is its termios backend,
// tests use a recording double.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ostra {

// Line settings, filled from a definition text by BuildCommDCBA.
struct DCB {
    enum class Paritaet : uint8_t { Keine, Ungerade, Gerade, Mark, Space };
    enum class Stopp : uint8_t { Eins, EinsHalb, Zwei };
    uint32_t BaudRate = 0; // 0: no settings filled in yet
    uint8_t ByteSize = 8;
    Paritaet Parity = Paritaet::Keine;
    Stopp StopBits = Stopp::Eins;
    bool fOutX = false; // XON/XOFF on output
    bool fInX = false;  // XON/XOFF on input
    friend bool operator==(const DCB&, const DCB&) = default;
};

struct COMMTIMEOUTS {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

inline constexpr int SETXOFF = 1;
inline constexpr int SETDTR = 5;
inline constexpr int CLRDTR = 6;

// Parses a mode-command definition ("baud,parity,data,stop") into `dcb`. On a text it does
// not accept it returns false and leaves `dcb` as it was.
bool BuildCommDCBA(const QString& definition, DCB& dcb);

class ISeriell {
public:
    virtual ~ISeriell() = default;
    // Opens "comN" for reading and writing (modus 2). Returns a handle > -1, or -1.
    virtual int _lopen(const QString& name, int modus) = 0;
    // Writes `laenge` bytes of `puffer`; returns the count written, or -1.
    virtual int _lwrite(int handle, const QByteArray& puffer, int laenge) = 0;
    virtual int _lclose(int handle) = 0;
    // Writes `laenge` bytes; `geschrieben` receives the count written (0 on failure).
    virtual bool WriteFile(int handle, const QByteArray& daten, int laenge, int& geschrieben) = 0;
    virtual bool SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) = 0;
    virtual bool SetCommState(int handle, const DCB& dcb) = 0;
    virtual bool SetupComm(int handle, int eingang, int ausgang) = 0;
    virtual bool EscapeCommFunction(int handle, int funktion) = 0;
    // Why the last _lopen failed, in words for a person (empty after a successful open).
    virtual QString oeffnungsFehler() const = 0;
};

} // namespace ostra
