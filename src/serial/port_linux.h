// The port functions over termios.
//
// How it works:
// - A port is named as on DOS, "com1" to "com255" (the letters in any case, the number in
//   decimal without leading zeros). Any other name fails like a missing device and is
//   never turned into a path. comN is <program directory>/dosdevices/comN when that entry
//   exists (a symbolic link to /dev/ttyUSB0, a /dev/serial/by-id path, a pseudo-terminal;
//   a dangling link fails rather than falling back), else /dev/ttyS{N-1}.
// - The open is exclusive, as a COM port is: flock(LOCK_EX|LOCK_NB) on the device holds
//   against every other holder including root, TIOCEXCL against other programs that do not
//   lock. The device's settings are saved at the open and put back at the close.
// - From the open on, the line is raw: the bytes on the wire are exactly the bytes written.
//   HUPCL is off (a close of ours does not hang the peer up), CLOCAL is on (no modem line
//   gates us). The close puts the device's own settings back before it lets go.
// - The handle is the file descriptor. A handle this object did not open, or -1, makes every
//   function fail without effect.
// - A device that opens but is not a terminal (its settings cannot be read) keeps its handle,
//   so that the caller can close it; SetCommTimeouts and SetCommState raise the failure
//   PortEinrichtung on it.
// What it promises:
// - No call blocks past its deadline. A write gets multiplier * bytes + constant ms from
//   SetCommTimeouts (10 ms per byte plus 10 ms without it); the count it reports is what left
//   the driver within that time, and what did not is discarded, as a timed-out Windows write
//   leaves it unsent. Running out of time is not an error; a vanished device is (count so far).
// - Closing never waits for output that a peer holds back with XOFF.
// Nothing is ever read.
#pragma once

#include "serial/port.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ostra {

class LinuxSeriell : public ISeriell {
public:
    // `basisPfad` gives the program directory, asked at every open.
    explicit LinuxSeriell(std::function<QString()> basisPfad);
    ~LinuxSeriell() override;
    LinuxSeriell(const LinuxSeriell&) = delete;
    LinuxSeriell& operator=(const LinuxSeriell&) = delete;

    int _lopen(const QString& name, int modus) override;
    int _lwrite(int handle, const QByteArray& puffer, int laenge) override;
    int _lclose(int handle) override;
    bool WriteFile(int handle, const QByteArray& daten, int laenge, int& geschrieben) override;
    bool SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) override;
    bool SetCommState(int handle, const DCB& dcb) override;
    bool SetupComm(int handle, int eingang, int ausgang) override;
    bool EscapeCommFunction(int handle, int funktion) override;
    QString oeffnungsFehler() const override { return fehler_; }

    // The port number of a valid name ("com7", "COM7" -> 7), nothing for any other.
    static std::optional<int> portNummer(const QString& name);
    // The device path a valid name is opened at, empty for any other name.
    QString geraetePfad(const QString& name) const;

private:
    struct Port;
    Port* finden(int handle);
    // Writes within the port's deadline; the count that went out. `fehler` when the device
    // failed (vanished, hung up) rather than ran out of time.
    int schreiben(Port& port, const QByteArray& daten, int laenge, bool& fehler);

    std::function<QString()> basisPfad_;
    std::map<int, std::unique_ptr<Port>> ports_;
    QString fehler_;
};

} // namespace ostra
