// What ostra-com knows about the machine's serial devices.
//
// Everything is read from /dev, /sys and /proc as udev and the kernel leave them: the tty class
// in sysfs names the devices, /dev/serial/by-id and by-path give their stable names, the USB
// device above a port gives maker, product and serial number, /proc/locks and /proc/*/fd tell
// who holds one. All paths below /dev, /sys, /etc and /run go through `Wurzel`, so that a test
// can lay out a machine of its own; /proc and the user database are always this machine's.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ostra::com {

// The root that /dev, /sys, /etc and /run are read below ("" is the real one).
struct Wurzel {
    std::string vor; // without a closing "/"
    std::string operator()(const std::string& absolut) const { return vor + absolut; }
};

// The port number of "comN" in any case (N from 1 to 255, decimal, no leading zero), as the
// module reads it; nothing for any other name.
std::optional<int> portNummer(const std::string& name);

struct Geraet {
    std::string name;                  // ttyUSB0
    std::string knoten;                // /dev/ttyUSB0 (as on the real machine)
    dev_t nummer = 0;                  // major:minor
    std::vector<std::string> nachId;   // /dev/serial/by-id/...
    std::vector<std::string> nachPfad; // /dev/serial/by-path/...
    std::string treiber;               // ftdi_sio, cdc_acm, serial8250 ...
    std::string sysPfad;               // /sys/devices/... of the tty (as on the real machine)
    // USB: the device above the port
    std::string hersteller, produkt, seriennummer, vendorId, productId;
    bool istUsb() const { return !vendorId.empty(); }
};

// Why a path is or is not a serial device.
enum class Art { Fehlt, KeinZeichengeraet, KeinSerielles, OhneUart, Pty, Seriell };

struct Pruefung {
    Art art = Art::Fehlt;
    int fehler = 0;     // errno when the path could not be looked at
    dev_t nummer = 0;   // the character device it resolves to
    std::string klasse; // the sysfs class of a character device that is no serial line
};

// Looks at `pfad` (a path on the real machine, read below the root), following links.
Pruefung pruefen(const Wurzel& w, const std::string& pfad);

// Every serial line with hardware behind it (the tty class with a device link; ttyS ports
// without a UART are left out), sorted by name.
std::vector<Geraet> alleGeraete(const Wurzel& w);

// The serial line with this device number, also for a pty or a port without a UART.
Geraet geraetZu(const Wurzel& w, dev_t nummer, const std::string& knoten);

// The stable names (by-id, by-path) of a device number.
void stabileNamen(const Wurzel& w, Geraet& g);

// Whether this user may open the device, and a text that says why (not).
struct Zugriff {
    bool darf = false;
    std::string text;
};
Zugriff zugriff(const std::string& echterPfad);

// Who holds the device open or locked: "1234 ostra-empfang (flock)".
std::vector<std::string> inhaber(const std::string& echterPfad);

// Whether ModemManager is installed below the root.
bool modemManagerDa(const Wurzel& w);

// The udev rule that keeps ModemManager away from a USB device, and where it goes.
std::string udevRegel(const Geraet& g, int port);
std::string udevRegelDatei(int port);

} // namespace ostra::com
