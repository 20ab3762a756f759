// A connection to a serial device server (RFC 2217) or a plain TCP port, over POSIX sockets.
//
// How it works:
// - aufbauen() looks the host up, connects and, for RFC 2217, negotiates the telnet options
//   (port/netz_aushandlung.h), all within one deadline (5 s), and gives up early when its
//   abort descriptor becomes readable. It blocks, so it runs on a thread of its own:
//   Verbindungsversuch starts one and tells through a descriptor when it is done; the event
//   loop never waits for a name server or a connect. A name that is no numeric address is
//   looked up on one more thread, so that a name server that never answers costs the
//   attempt its deadline and no more.
// - The socket is set up before the connect so that the link behaves as a serial line: a
//   small receive buffer (what the telephone system sends waits at the server and in the
//   telephone system, held back by TCP's window as XOFF would hold it, not in buffers that
//   a Reset throws away), no delay of small writes (an ACK goes at once), keepalive and a
//   user time-out, so that a silent server (a cut cable, a frozen box) is given up within
//   a few seconds.
// - After the negotiation nothing is read. The telephone system's bytes that arrived during
//   it are counted and dropped, as a local close drops its input queue.
// - A server that closes the connection during the negotiation, or within a moment after it
//   (ser2net refuses a second client after its greeting), does not take another client: the
//   attempt fails as a busy port (EBUSY) with the server's words.
// - pruefen() asks the kernel, without reading, whether the server closed or reset the
//   connection, or whether the system gave it up (POLLRDHUP, POLLHUP, POLLERR).
// - abmelden() lets the last bytes (SI, DTR low) reach the server before the socket is
//   closed: a close with unread bytes in the receive buffer would reset the connection and
//   throw away what is still on its way. It waits at most its deadline.
#pragma once

#include "foundation/posix.h"
#include "port/netzziel.h"
#include "port/port.h"

#include <QString>

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostra::netz {

inline constexpr int Aufbaufrist = 5000;    // ms for lookup, connect and negotiation together
inline constexpr int EmpfangsPuffer = 4096; // bytes asked for; the kernel doubles it
inline constexpr int KeepaliveLeerlauf = 2; // s of quiet before the first probe
inline constexpr int KeepaliveAbstand = 1;  // s between probes
inline constexpr int KeepaliveProben = 4;   // unanswered probes until the link is given up
inline constexpr int Benutzerfrist = 6000;  // ms that sent bytes may stay unacknowledged
inline constexpr int AbmeldeFrist = 500;    // ms for the last bytes at a close
inline constexpr int BelegtWorte = 80;      // bytes of a refusing server's words kept

struct Aufbau {
    Deskriptor socket;       // connected, non-blocking; invalid after a failure
    PortErgebnis ergebnis;   // why it failed: ENOENT/EAGAIN lookup, ECONNREFUSED, ETIMEDOUT, EBUSY ...
    bool binaer = true;      // the server takes binary data (no CR NUL rule)
    qsizetype verworfen = 0; // the telephone system's bytes dropped during the negotiation
    QString adresse;         // the address connected to, numeric
    QString bericht;         // the negotiation in a few words, for the debug log
};

// Connects to `ziel` within `fristMs`; gives up when `abbruch` (a descriptor, or -1)
// becomes readable. Blocks.
Aufbau aufbauen(const Netzziel& ziel, int fristMs, int abbruch = -1);

// The addresses `ziel` stands for, looked up within `fristMs` (a name on a thread of its
// own); none, and the reason in `fehler`, when the name is not found in time. Blocks.
std::vector<sockaddr_storage> adressen(const Netzziel& ziel, int fristMs, PortErgebnis& fehler);

// One attempt on a thread of its own. `fertigMelden` (an eventfd, shared with the owner)
// gets a count added once the attempt is done.
class Verbindungsversuch {
public:
    Verbindungsversuch(const Netzziel& ziel, int fristMs, std::shared_ptr<Deskriptor> fertigMelden);
    // Abandons an attempt that still runs: it is told to stop, tells nobody when it does,
    // and its socket is closed then.
    ~Verbindungsversuch();
    Verbindungsversuch(const Verbindungsversuch&) = delete;
    Verbindungsversuch& operator=(const Verbindungsversuch&) = delete;

    bool fertig() const;
    // The result, once the attempt is done (an empty one before).
    Aufbau abholen();

private:
    struct Zustand;
    std::shared_ptr<Zustand> z_;
};

// Writes `daten` within `fristMs`; the count says what the system took. ECONNRESET, EPIPE,
// ETIMEDOUT ... when the connection is gone.
Geschrieben schreiben(int socket, QByteArrayView daten, int64_t fristMs);

// Whether the connection still stands, without reading a byte. `name` names the server in
// the reason.
PortErgebnis pruefen(int socket, const QString& name);

// Sends what is queued, waits at most `fristMs` until the server has it, and closes.
void abmelden(Deskriptor socket, int fristMs = AbmeldeFrist);

} // namespace ostra::netz
