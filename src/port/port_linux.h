// The port over termios.
//
// How it works:
// - A port is opened by its device path (a /dev/ttyS*, a /dev/serial/by-id link, a
//   pseudo-terminal). Which path a COM name means is not decided here but in the adaptor
//   (port/com_funktionen.h).
// - The open is exclusive, as a COM port is: flock(LOCK_EX|LOCK_NB) on the device holds
//   against every other holder including root, TIOCEXCL against other programs that do not
//   lock. A device that is held names its holders in the reason. The device's settings are
//   saved at the open and put back at the close.
// - While a device is held, its UUCP lock file (port/uucp_sperre.h) names this process, for
//   the programs that honour only those (minicom, ser2net). A living holder of another's lock
//   makes the open fail with EBUSY and names it; a lock folder we may not write in does not
//   (the hint callback hears of it once).
// - From the open on, the line is raw: the bytes on the wire are exactly the bytes written.
//   HUPCL is off (a close of ours does not hang the peer up), CLOCAL is on (no modem line
//   gates us).
// - The handle is the file descriptor. A handle this object did not open, or -1, makes every
//   call fail with EBADF and no effect.
// - Only terminals are opened (port/geraetepruefung.h): anything else behind the path (a
//   plain file, a FIFO, a disk, a watchdog) fails the open with ENODEV and what it is, and is
//   never opened. A terminal whose settings cannot be read or set keeps its handle, so that
//   the caller can close it; configuring it fails with ENOTTY and the reason.
// What it promises:
// - No call blocks past its deadline. A write reports what left the driver within its
//   deadline; what did not is discarded, as a timed-out Windows write leaves it unsent.
//   Running out of time is not an error; a vanished device is (with the count so far).
// - Closing never waits for output that a peer holds back with XOFF.
// - pruefen() asks the kernel with a poll for no data and no wait: a hung-up or failed
//   device reports POLLHUP or POLLERR on its descriptor without a byte being read. And it
//   compares the held descriptor's device with what the path leads to now.
// - verlustMelder() is an epoll set that holds the device for hang-up and error alone (no
//   EPOLLIN), so the event loop can watch it: it becomes readable when the device is lost,
//   never because the telephone system sent bytes that nobody reads.
// Nothing is ever read.
#pragma once

#include "port/com_funktionen.h"
#include "port/port.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace ostra {

class LinuxPort : public IPort {
public:
    // `sperrVerzeichnis`: where the UUCP lock files live. `sysWurzel` is where sysfs is
    // mounted (it tells a tty from other character devices); tests hand in a tree of their own.
    explicit LinuxPort(Pfad sperrVerzeichnis = Pfad("/run/lock"), QByteArray sysWurzel = "/sys");
    ~LinuxPort() override;
    // Hears notes for the debug log (no lock file could be made), each kind once.
    void hinweiseAn(std::function<void(const QString&)> hoerer) { hinweis_ = std::move(hoerer); }
    LinuxPort(const LinuxPort&) = delete;
    LinuxPort& operator=(const LinuxPort&) = delete;

    PortErgebnis oeffnen(const Pfad& pfad, int& handle) override;
    PortErgebnis einstellen(int handle, const std::optional<DCB>& dcb) override;
    PortErgebnis dtr(int handle, bool an) override;
    PortErgebnis anhalten(int handle, bool an) override;
    Geschrieben schreiben(int handle, const QByteArray& daten, int64_t fristMs) override;
    PortErgebnis schliessen(int handle) override;
    PortErgebnis pruefen(int handle, const Pfad& pfad) override;
    QString geraetName(int handle) const override;
    int verlustMelder(int handle) const override;

private:
    struct Port;
    Port* finden(int handle);

    Pfad sperrVerzeichnis_;
    QByteArray sysWurzel_;
    std::function<void(const QString&)> hinweis_;
    bool ohneSperreGemeldet_ = false;
    std::map<int, std::unique_ptr<Port>> ports_;
};

// The nine functions over the termios backend in one object, for the tests and the
// benchmarks that drive real devices.
class LinuxSeriell : public ComFunktionen {
public:
    explicit LinuxSeriell(std::function<Pfad()> basisPfad, const Pfad& sperrVerzeichnis = Pfad("/run/lock"),
                          QByteArray sysWurzel = "/sys")
        : ComFunktionen(termios_, std::move(basisPfad)), termios_(sperrVerzeichnis, std::move(sysWurzel)) {}

private:
    LinuxPort termios_;
};

} // namespace ostra
