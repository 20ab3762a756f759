// The serial port functions the link is driven through.
//
// The module opens one device by its old DOS name ("com1" ... "com255"), configures it
// from a mode-command definition ("9600,n,8,1"), writes short lines to it and closes it.
// Nothing is ever read. Every function takes the handle that _lopen returned; with the
// handle -1 every one of them fails without effect. Writes never block past the deadline
// that SetCommTimeouts gave (10 ms per byte plus 10 ms): a peer holding XOFF costs the
// caller at most that, and the call reports how many bytes went out.
//
// One error channel: every call returns its result, success or the system's error number
// with the reason in words for a person (PortErgebnis); an open its handle with it, a write
// its count. Nothing is thrown across these interfaces and nothing is kept for a later
// question: what failed is in the result of the call that failed. Which errors mean what to
// the link is the link's to decide (serial/leitung.h): ENOTTY at the configuration is a
// device that is no serial line, EINVAL a line setting the driver refuses, EIO, ENXIO and
// ENODEV a device that is gone.
//
// Two layers:
// - IPort is the port as the system has it: open a device path, configure, DTR, hold, write
//   with a deadline, close. Every call returns its result with the system's error number and
//   text. port/port_linux.cpp is its termios backend; it knows no COM names.
// - ISeriell is the nine functions the link procedures are written in (_lopen ... SetupComm).
//   port/com_funktionen.h implements them as a thin adaptor over an IPort; there "comN" is
//   resolved to a device path. Tests of the link use a recording double of ISeriell.
#pragma once

#include "foundation/pfad.h"
#include "port/wachweg.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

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

// The result of one port call: success, or the system's error number and the reason in words
// for a person (the device's path and the system's text).
struct PortErgebnis {
    int fehler = 0; // errno of the call that failed; 0 when it went through
    QString text;
    bool gut() const { return fehler == 0; }
    explicit operator bool() const { return gut(); }
    static PortErgebnis Fehlschlag(int fehler, const QString& text) { return {fehler, text}; }
    // A handle that no open gave out, or one closed already (EBADF).
    static PortErgebnis UnbekannterHandle();
};

struct Geschrieben {
    int anzahl = 0; // bytes that left the driver within the deadline, never negative
    PortErgebnis ergebnis;
};

// What an open gives: the handle (> -1), or -1 and why not.
struct Geoeffnet {
    int handle = -1;
    PortErgebnis ergebnis;
};

class IPort {
public:
    virtual ~IPort() = default;
    // Opens the device at `pfad` for reading and writing, exclusively, with a raw line;
    // `handle` receives the handle (> -1), or -1 on failure.
    virtual PortErgebnis oeffnen(const Pfad& pfad, int& handle) = 0;
    // The line settings of `dcb`; without a block only whether the device is a serial line
    // is asked, and nothing changes. ENOTTY for a device that is no serial line, EINVAL for
    // a block that cannot be applied (data bits outside 5 to 8, a rate the driver refuses).
    // A block without a rate (a rejected definition) sets the raw line and the flow control
    // and keeps the line's speed, parity and bits.
    virtual PortErgebnis einstellen(int handle, const std::optional<DCB>& dcb) = 0;
    virtual PortErgebnis dtr(int handle, bool an) = 0;
    // Holds our own output (as an XOFF from the peer would), or lets it go again.
    virtual PortErgebnis anhalten(int handle, bool an) = 0;
    // Writes `daten` within `fristMs` milliseconds. Running out of time is not an error: the
    // count says what left, the rest is discarded. A device that vanished or hung up is.
    virtual Geschrieben schreiben(int handle, const QByteArray& daten, int64_t fristMs) = 0;
    // Puts the device's own settings back and lets go; never waits for held-back output.
    virtual PortErgebnis schliessen(int handle) = 0;
    // Whether the held device is still there, without reading or writing a byte: a hang-up
    // or an error the kernel reports on the handle (EIO), or `pfad` now naming another
    // device than the one held, or none (ENODEV). The reason names the device.
    virtual PortErgebnis pruefen(int handle, const Pfad& pfad) = 0;
    // The device a handle holds, for a person: the node it ends at ("/dev/ttyUSB0"); empty
    // for a handle that is not held.
    virtual QString geraetName(int handle) const {
        (void)handle;
        return {};
    }
    // A descriptor that becomes readable when the held device hangs up or fails (and not when
    // bytes arrive: nothing is read), for the event loop to watch; -1 where there is none.
    // It belongs to the handle and goes with its close.
    virtual int verlustMelder(int handle) const {
        (void)handle;
        return -1;
    }
};

class ISeriell {
public:
    virtual ~ISeriell() = default;
    // Opens "comN" for reading and writing (modus 2): a handle > -1, or -1 with the reason
    // (for a busy port it names the holder).
    virtual Geoeffnet _lopen(const QString& name, int modus) = 0;
    // Writes `laenge` bytes of `puffer`: the count written, and the failure of a device that
    // is gone. Running out of time is no failure: the count says what went.
    virtual Geschrieben _lwrite(int handle, const QByteArray& puffer, int laenge) = 0;
    virtual PortErgebnis _lclose(int handle) = 0;
    // The same for a line of text.
    virtual Geschrieben WriteFile(int handle, const QByteArray& daten, int laenge) = 0;
    // ENOTTY: the device opened but is no serial line (its settings cannot be read or set).
    virtual PortErgebnis SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) = 0;
    // EINVAL: the driver refuses the line settings (a rate it cannot make).
    virtual PortErgebnis SetCommState(int handle, const DCB& dcb) = 0;
    virtual PortErgebnis SetupComm(int handle, int eingang, int ausgang) = 0;
    // A pseudo-terminal has no modem lines: DTR fails there, harmlessly.
    virtual PortErgebnis EscapeCommFunction(int handle, int funktion) = 0;
    // Not one of the nine: whether the link on `handle` is still good, or why it is lost:
    // the device hung up, a write failed because it is gone, or its COM name now leads to
    // another device.
    virtual PortErgebnis verbindungPruefen(int handle) = 0;
    // Where the port name leads (link, device), or why it leads nowhere, in words for a
    // person; empty where nothing is known.
    virtual QString geraetBeschreiben(const QString& name) const {
        (void)name;
        return {};
    }
    // A port on a server is connected off the event loop: while the connection is being made,
    // _lopen fails with EINPROGRESS ("Verbindung wird aufgebaut: HOST:PORT"); once it is made
    // or has failed, the watch of the device names hears of it and the next _lopen takes it.
    // Drops a connection that is being made (a Reset starts afresh, the exit has nothing to
    // sign off).
    virtual void aufbauAbbrechen() {}
    // What the open of `handle` has to say: for the debug log (a server's negotiation), and
    // for the message line (a plain TCP port has no line settings); empty when nothing.
    virtual QString oeffnungsBericht(int handle) const {
        (void)handle;
        return {};
    }
    virtual QString oeffnungsHinweis(int handle) const {
        (void)handle;
        return {};
    }
    // The device an open handle holds, for a person ("/dev/ttyUSB0"); empty where it is not
    // known.
    virtual QString geraetName(int handle) const {
        (void)handle;
        return {};
    }
    // The names on the way from the port name to its device, for the watch (port/wachweg.h):
    // whether the device comes, goes, changes its rights or is let go by another holder, or
    // the name comes to lead elsewhere, can only be seen there.
    virtual Wachweg wachWeg(const QString& name) const {
        (void)name;
        return {};
    }
    // The port's descriptor that becomes readable when the held device hangs up or fails;
    // -1 where there is none.
    virtual int verlustMelder(int handle) const {
        (void)handle;
        return -1;
    }
};

} // namespace ostra
