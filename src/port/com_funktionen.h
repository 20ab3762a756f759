// The nine port functions the link procedures are written in, over an honest port.
//
// How it works:
// - A port is named as on DOS, "com1" to "com255" (the letters in any case, the number in
//   decimal without leading zeros). Any other name fails like a missing device and is never
//   turned into a path. comN is <program directory>/dosdevices/comN when that entry exists
//   (a symbolic link to /dev/ttyUSB0, a /dev/serial/by-id path, a pseudo-terminal; a
//   dangling link fails rather than falling back), else /dev/ttyS{N-1}. The program
//   directory is asked at every open.
// - Every call answers with its result (port/port.h); nothing is kept for a later question.
// - SetCommTimeouts keeps the write deadline of a handle (multiplier * bytes + constant ms;
//   10 ms per byte plus 10 ms until it is called, and instead of Windows' endless wait);
//   WriteFile and _lwrite write within it.
// - SetCommTimeouts and SetCommState return the port's result: ENOTTY for a device that
//   opened but is no serial line, EINVAL for settings the driver refuses.
// - verbindungPruefen asks the port whether the held device is still there and is still
//   the one its COM name leads to; a write that failed with EIO, ENXIO or ENODEV counts
//   as a lost device too.
// - SetupComm has nothing to set: the kernel's buffers are larger than the queues asked for.
// - A COM link that names a server (comServer) opens through the network port, off the event
//   loop: _lopen fails with EINPROGRESS until the connection is made, then hands it out as a
//   handle, and every call after means what it means for a local port. The watch also asks
//   whether the link still names the server held.
#pragma once

#include "foundation/dienste.h"
#include "port/netzport.h"
#include "port/netzziel.h"
#include "port/port.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ostra {

inline constexpr int SETXON = 2;

// The one COM resolution, for the module's open and for ostra-com: where COMn of the program
// directory `programm` leads. <programm>/dosdevices/comN as the installation spells it
// (DOSDEVICES/COM1 as well) when that entry exists, a link that leads nowhere too, so that a
// missing device fails rather than falling back; else /dev/ttyS{N-1}. Without a program
// directory (empty, or the root) only the fallback.
Pfad comPfad(const Pfad& programm, int nummer);

// The entry of COMn in the program directory: <programm>/dosdevices/comN as the installation
// spells it (DOSDEVICES/COM1) where there is one, else the name a new one gets there (comN in
// the folder found, dosdevices/ where there is none). What comPfad opens when it exists, and
// what a tool that makes the entry (the companion telephone system) makes.
Pfad comEintrag(const Pfad& programm, int nummer);

// A COM link that names a server (rfc2217://HOST:PORT or tcp://HOST:PORT; port/netzziel.h) is
// no device path and is read before any device rule: the server, or why such a link is not
// followed. A link to a server counts only when root or the user running this program owns
// it: a member of the group must not send root's module to a host of their choice. A target
// that starts like a server but is not in the form is refused, never taken for a path.
struct ComServer {
    bool server = false;          // the entry is a link whose target names a server
    std::optional<Netzziel> ziel; // the server, when the link counts
    PortErgebnis fehler;          // why it does not
};
ComServer comServer(const Pfad& link);

class ComFunktionen : public ISeriell {
public:
    // `basisPfad` gives the program directory.
    ComFunktionen(IPort& port, std::function<Pfad()> basisPfad);
    ComFunktionen(IPort& port, IUmgebung& umgebung);
    // COM ports whose link names a server go through `netz`; without one they fail.
    void netzPortSetzen(INetzPort* netz) { netz_ = netz; }

    Geoeffnet _lopen(const QString& name, int modus) override;
    Geschrieben _lwrite(int handle, const QByteArray& puffer, int laenge) override;
    PortErgebnis _lclose(int handle) override;
    Geschrieben WriteFile(int handle, const QByteArray& daten, int laenge) override;
    PortErgebnis SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) override;
    PortErgebnis SetCommState(int handle, const DCB& dcb) override;
    PortErgebnis SetupComm(int handle, int eingang, int ausgang) override;
    PortErgebnis EscapeCommFunction(int handle, int funktion) override;
    PortErgebnis verbindungPruefen(int handle) override;
    void aufbauAbbrechen() override;
    QString oeffnungsBericht(int handle) const override;
    QString oeffnungsHinweis(int handle) const override;

    // The port number of a valid name ("com7", "COM7" -> 7), nothing for any other.
    static std::optional<int> portNummer(const QString& name);
    // The device path a valid name is opened at, empty for any other name.
    Pfad geraetePfad(const QString& name) const;
    // Where a name leads, for a person: "COM1 → <program directory>/dosdevices/com1 →
    // /dev/serial/by-id/usb-FTDI_… = /dev/ttyUSB0", "COM2 → /dev/ttyS1", or where the way
    // ends and why ("… → /dev/loop0: keine serielle Schnittstelle (Blockgerät 7:0)").
    QString geraetBeschreiben(const QString& name) const override;
    QString geraetName(int handle) const override;
    // DOSDEVICES/COMn in any spelling (or the folder, where there is none), then the way from
    // the entry the open takes to its device (only the entry, for a link to a server).
    Wachweg wachWeg(const QString& name) const override;
    int verlustMelder(int handle) const override;
    // Where sysfs is mounted, for the device check of geraetBeschreiben; tests hand in a tree
    // of their own.
    void sysWurzelSetzen(QByteArray sysWurzel) { sysWurzel_ = std::move(sysWurzel); }

private:
    struct Frist {
        uint32_t proByte = 10;
        uint32_t konstante = 10;
        QString name;          // the COM name it was opened by, to look it up again
        PortErgebnis verloren; // a write that failed because the device is gone
        IPort* port = nullptr; // the device's port, or the network port for a server
        std::optional<Netzziel> server;
    };
    Geschrieben schreiben(int handle, const QByteArray& daten, int laenge);
    Geoeffnet oeffnen(const QString& name, IPort& port, std::optional<Netzziel> server,
                      const std::function<PortErgebnis(int&)>& oeffnen);

    IPort& port_;
    INetzPort* netz_ = nullptr;
    std::function<Pfad()> basisPfad_;
    std::map<int, Frist> fristen_; // the open handles and their write deadlines
    QByteArray sysWurzel_ = "/sys";
};

} // namespace ostra
