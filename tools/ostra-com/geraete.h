// What ostra-com knows about the machine's serial devices.
//
// Whether a device may be the module's port is the module's own rule (port/geraetepruefung.h),
// with the module's words for a refusal. What is added here are the listing and its hints:
// the tty class in sysfs names the devices, /dev/serial/by-id and by-path give their stable
// names, the USB device above a port gives maker, product and serial number, a ttyS without a
// UART is named as such; who holds one is the module's answer (port/halter.h). All paths
// below /dev, /sys, /etc and /run go through `Wurzel`, so that a test can lay out a machine of
// its own; /proc and the user database are always this machine's.
#pragma once

#include "port/geraetepruefung.h"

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

// What a path is: the module's verdict, and the listing's hints on top of it.
struct Pruefung {
    ostra::Geraetebefund befund; // whether the module opens it, and why not
    bool pty = false;
    bool ohneUart = false; // a ttyS whose UART does not answer: it opens, but nothing is there
    bool fehlt() const { return befund.fehler != 0; }
    bool oeffnet() const { return befund.terminal; }
    dev_t nummer() const { return befund.geraet; }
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

// Who holds the device open or locked, by the module's rule (port/halter.h), with how:
// "1234 ostra-empfang (flock, offen)".
std::vector<std::string> inhaber(const std::string& echterPfad);

// Whether ModemManager is installed below the root.
bool modemManagerDa(const Wurzel& w);

// The udev rule that keeps ModemManager away from a USB device, and where it goes.
std::string udevRegel(const Geraet& g, int port);
std::string udevRegelDatei(int port);

} // namespace ostra::com
