// The port on a serial device server (RFC 2217) or a plain TCP port.
//
// How it works:
// - verbinden() never waits: the first call starts an attempt (lookup, connect, negotiation;
//   port/netzverbindung_linux.h) on a thread of its own and answers EINPROGRESS, "Verbindung
//   wird aufgebaut: HOST:PORT", as every call does while the attempt runs. When it has ended,
//   the descriptor of meldeDeskriptor() becomes readable, and the next call hands out the
//   connection as a handle, or the attempt's failure once (the call after starts anew).
// - On a handle the calls of IPort mean what they mean for a local port:
//   einstellen() sends the line settings (RFC 2217: SET-BAUDRATE, -DATASIZE, -PARITY,
//   -STOPSIZE and SET-CONTROL for the flow control of both directions); dtr() sends SET-CONTROL
//   DTR on or off; anhalten() holds our output: while held, writes send nothing (no BREAK,
//   no command); schreiben() sends the data, each 0xFF doubled, within the deadline, and
//   counts what went out; schliessen() lets the last bytes reach the server and closes.
//   No call waits for an answer, and nothing is read: the server's answers and the telephone
//   system's bytes stay in a small receive buffer, and TCP's window holds the rest back.
// - A plain TCP port has no line to set up: einstellen() and dtr() do nothing, data goes as
//   it is, and hinweis() says once that the line settings stay the server's.
// - pruefen() sees, without reading, a connection the server closed or reset, or one the
//   system gave up (keepalive, user time-out). On an RFC 2217 connection it also sends a
//   telnet NOP each time: when the telephone system's bytes have shut our receive window, a
//   server that died cannot say so with its close, but its system answers the NOP with a
//   reset.
// - A write never leaves half of a doubled 0xFF or of a command on the line: what of it did
//   not fit within the deadline goes first with the next write or the close.
#pragma once

#include "foundation/posix.h"
#include "port/netzport.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostra {

namespace netz {
class Verbindungsversuch;

// Data in the form it goes on the connection (telnet: 0xFF doubled, and without binary
// transmission CR NUL for a lone CR), and where each data byte's form ends in it.
struct Datenform {
    QByteArray bytes;
    std::vector<qsizetype> enden;
};
Datenform datenForm(const QByteArray& daten, bool telnet, bool binaer);

// Of a form of which `gesendet` bytes went out: how many data bytes count as written, and
// the rest of a byte whose form went out in part (it goes first with the next write).
struct Aufteilung {
    int anzahl = 0;
    QByteArray rest;
};
Aufteilung aufteilen(const Datenform& form, qsizetype gesendet);
} // namespace netz

class NetzPort : public INetzPort {
public:
    // `fristMs`: how long an attempt may take.
    explicit NetzPort(int fristMs = 5000);
    ~NetzPort() override;
    NetzPort(const NetzPort&) = delete;
    NetzPort& operator=(const NetzPort&) = delete;

    PortErgebnis verbinden(const Netzziel& ziel, int& handle) override;
    void abbrechen() override;
    int meldeDeskriptor() const override;
    void quittieren() override;
    QString bericht(int handle) const override;
    QString hinweis(int handle) const override;

    // A server is no device path.
    PortErgebnis oeffnen(const Pfad& pfad, int& handle) override;
    PortErgebnis einstellen(int handle, const std::optional<DCB>& dcb) override;
    PortErgebnis dtr(int handle, bool an) override;
    PortErgebnis anhalten(int handle, bool an) override;
    Geschrieben schreiben(int handle, const QByteArray& daten, int64_t fristMs) override;
    PortErgebnis schliessen(int handle) override;
    PortErgebnis pruefen(int handle, const Pfad& pfad) override;
    QString geraetName(int handle) const override;

private:
    struct Verbindung;
    Verbindung* finden(int handle) const;

    int fristMs_;
    std::shared_ptr<Deskriptor> melder_;
    std::unique_ptr<netz::Verbindungsversuch> versuch_;
    Netzziel versuchZiel_;
    std::map<int, std::unique_ptr<Verbindung>> verbindungen_;
};

} // namespace ostra
