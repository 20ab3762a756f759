// Telnet with the COM-PORT-OPTION (RFC 2217), as far as the module speaks it as a client.
//
// How it works:
// - At the open the module offers WILL COM-PORT-OPTION and binary transmission both ways
//   (WILL BINARY, DO BINARY). It answers the server's requests: it agrees to BINARY,
//   SUPPRESS-GO-AHEAD and COM-PORT-OPTION and refuses every other option, above all ECHO,
//   which would send the module's own bytes back to the telephone system. An option changes
//   state at most once for each request, and only a change is answered, so two sides that
//   both say yes never answer each other without end (the rule of RFC 1143, in short).
// - The negotiation is done when the server has accepted COM-PORT-OPTION and answered every
//   request of ours. After that the module reads nothing more from the connection: the
//   server's answers to the line settings, and the telephone system's bytes, stay unread.
// - Everything the server sends is data to this parser, bounded: it takes at most
//   `LesenGrenze` bytes, a subnegotiation longer than `UnterGrenze` bytes is a fault, and it
//   keeps only a few of the server's subnegotiations (for the debug log). Bytes of the
//   telephone system that arrive meanwhile are counted and handed back to be dropped.
// - The commands the module sends (SET-BAUDRATE ... SET-CONTROL) are built here; data bytes
//   0xFF are doubled, as telnet requires of every 0xFF that is not a command.
// Pure code: no socket, no clock.
#pragma once

#include "port/port.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace ostra::rfc2217 {

inline constexpr uint8_t IAC = 255;
inline constexpr uint8_t DONT = 254;
inline constexpr uint8_t DO = 253;
inline constexpr uint8_t WONT = 252;
inline constexpr uint8_t WILL = 251;
inline constexpr uint8_t SB = 250;
inline constexpr uint8_t NOP = 241;
inline constexpr uint8_t SE = 240;

inline constexpr uint8_t BINARY = 0;
inline constexpr uint8_t ECHO = 1;
inline constexpr uint8_t SGA = 3;
inline constexpr uint8_t COM_PORT_OPTION = 44;

// The client's commands of COM-PORT-OPTION; the server answers each with its number + 100.
enum class Befehl : uint8_t {
    Signatur = 0,
    Baudrate = 1,
    Datenbits = 2,
    Paritaet = 3,
    Stoppbits = 4,
    Steuerung = 5,
};
inline constexpr uint8_t ServerAntwort = 100;

// Values of SET-CONTROL.
namespace steuerung {
inline constexpr uint8_t AusgangOhneFluss = 1;
inline constexpr uint8_t AusgangXonXoff = 2;
inline constexpr uint8_t DtrAn = 8;
inline constexpr uint8_t DtrAus = 9;
inline constexpr uint8_t EingangOhneFluss = 14;
inline constexpr uint8_t EingangXonXoff = 15;
} // namespace steuerung

// `daten` as telnet data: every 0xFF doubled. Where the server has not agreed to binary
// transmission, a CR that no LF follows becomes CR NUL, as the network virtual terminal
// requires.
QByteArray maskiert(QByteArrayView daten, bool binaer = true);
// IAC SB COM-PORT-OPTION <befehl> <wert, 0xFF doubled> IAC SE.
QByteArray befehl(Befehl befehl, QByteArrayView wert);
// The line settings of `dcb` as commands: speed, data bits, parity and stop bits when the
// block has a rate (a rejected definition has none, and the line keeps them), then the flow
// control of both directions (XON/XOFF where the block asks for it, else none).
QByteArray leitungEinstellen(const DCB& dcb);
// SET-CONTROL DTR on or off.
QByteArray dtr(bool an);
// A telnet no-operation: the server ignores it. Sent to a server that has gone, it makes
// the other side's system answer with a reset.
QByteArray nop();

// One subnegotiation the server sent, as it came (0xFF undoubled).
struct Unterverhandlung {
    uint8_t option = 0;
    QByteArray inhalt; // the bytes after the option, before IAC SE
};

class Aushandlung {
public:
    static constexpr qsizetype LesenGrenze = 64 * 1024;
    static constexpr qsizetype UnterGrenze = 64;
    static constexpr int BehalteneUnterverhandlungen = 8;

    enum class Stand : uint8_t {
        Laeuft,    // waiting for the server
        Fertig,    // COM-PORT-OPTION accepted, every request answered
        Abgelehnt, // the server refused COM-PORT-OPTION: no RFC 2217 server
        Fehler,    // not telnet as it should be, or too much without an end
    };

    struct Gelesen {
        QByteArray antwort; // what to send the server now
        QByteArray daten;   // the telephone system's bytes among it (to be dropped)
    };

    // The client's opening: WILL COM-PORT-OPTION, WILL BINARY, DO BINARY.
    QByteArray anfang();
    // The server's bytes. After a fault nothing more is taken.
    Gelesen lesen(QByteArrayView bytes);

    Stand stand() const { return stand_; }
    // Why the negotiation failed, for a person; empty while it did not.
    QString fehler() const { return fehler_; }
    // The server agreed that the module sends binary (no CR NUL rule for its bytes).
    bool binaerSenden() const { return uns_[BINARY] == Zustand::An; }
    // The server sends binary too.
    bool binaerEmpfangen() const { return ihnen_[BINARY] == Zustand::An; }
    qsizetype gelesen() const { return gelesen_; }
    qsizetype datenBytes() const { return datenBytes_; }
    // The first few subnegotiations of the server, for the debug log.
    const std::vector<Unterverhandlung>& unterverhandlungen() const { return unter_; }

private:
    enum class Zustand : uint8_t { Aus, Angefragt, An };
    enum class Lage : uint8_t { Daten, NachIac, Verb, Unter, UnterIac };

    void verb(uint8_t verb, uint8_t option, QByteArray& antwort);
    void unterEnde();
    void scheitern(Stand stand, const QString& grund);
    void pruefenObFertig();

    std::array<Zustand, 256> uns_{};   // options on our side (WILL/WONT from us)
    std::array<Zustand, 256> ihnen_{}; // options on the server's side (WILL/WONT from it)
    Stand stand_ = Stand::Laeuft;
    Lage lage_ = Lage::Daten;
    uint8_t verb_ = 0;
    QByteArray unterInhalt_;
    bool unterZuLang_ = false;
    std::vector<Unterverhandlung> unter_;
    qsizetype gelesen_ = 0;
    qsizetype datenBytes_ = 0;
    QString fehler_;
};

} // namespace ostra::rfc2217
