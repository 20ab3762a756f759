#include "geraete.h"

#include "foundation/dateisystem_posix.h"
#include "foundation/posix.h"
#include "port/halter.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace ostra::com {
namespace {

// A sysfs attribute is at most a page; what is larger is none.
constexpr qint64 AttributGrenze = 64 * 1024;

// The first line of a small sysfs file, without its line end; "" when it is missing or is not
// read: through the module's file service, so with its bound and only a plain file (a FIFO or a
// device planted below a test's root is not opened to be read).
std::string ersteZeile(const std::string& pfad) {
    const std::optional<QByteArray> inhalt = ostra::PosixDateisystem().lesenHoechstens(
        ostra::Pfad(QByteArray::fromStdString(pfad)), AttributGrenze);
    if (!inhalt)
        return {};
    const qsizetype ende = inhalt->indexOf('\n');
    std::string zeile = (ende < 0 ? *inhalt : inhalt->first(ende)).toStdString();
    while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r' || zeile.back() == ' '))
        zeile.pop_back();
    return zeile;
}

std::string letzterTeil(const std::string& pfad) {
    const auto schraeg = pfad.find_last_of('/');
    return schraeg == std::string::npos ? pfad : pfad.substr(schraeg + 1);
}

std::string ohneWurzel(const Wurzel& w, const std::string& pfad) {
    if (!w.vor.empty() && pfad.rfind(w.vor + "/", 0) == 0)
        return pfad.substr(w.vor.size());
    return pfad;
}

std::string sysEintrag(const Wurzel& w, dev_t nummer) {
    return w("/sys/dev/char/" + std::to_string(major(nummer)) + ":" + std::to_string(minor(nummer)));
}

std::string linkZiel(const std::string& pfad) {
    std::error_code f;
    const fs::path ziel = fs::read_symlink(pfad, f);
    return f ? std::string() : ziel.string();
}

// A ttyS port of the 8250 driver exists for every possible UART; type 0 means none answered.
bool ohneUart(const std::string& sysTty) {
    return ersteZeile(sysTty + "/type") == "0";
}

} // namespace

Pruefung pruefen(const Wurzel& w, const std::string& pfad) {
    Pruefung p;
    p.befund = ostra::geraetPruefen(ostra::Pfad(QByteArray::fromStdString(w(pfad))),
                                    QByteArray::fromStdString(w("/sys")));
    if (!p.befund.terminal)
        return p;
    // The words of the listing come from sysfs, where it has an entry (a test's machine files
    // its ptys as adapters); a pty of this machine has none.
    const std::string eintrag = sysEintrag(w, p.befund.geraet);
    std::error_code f;
    p.pty = ostra::pseudoTerminal(p.befund.geraet) && !fs::exists(eintrag, f);
    p.ohneUart = ohneUart(eintrag);
    return p;
}

void stabileNamen(const Wurzel& w, Geraet& g) {
    for (const char* art : {"by-id", "by-path"}) {
        const std::string ordner = w(std::string("/dev/serial/") + art);
        std::error_code f;
        std::vector<std::string> namen;
        for (fs::directory_iterator it(ordner, f), ende; !f && it != ende; it.increment(f)) {
            struct stat s {};
            if (::stat(it->path().c_str(), &s) == 0 && S_ISCHR(s.st_mode) && s.st_rdev == g.nummer)
                namen.push_back(std::string("/dev/serial/") + art + "/" + it->path().filename().string());
        }
        std::sort(namen.begin(), namen.end());
        (std::string(art) == "by-id" ? g.nachId : g.nachPfad) = std::move(namen);
    }
}

Geraet geraetZu(const Wurzel& w, dev_t nummer, const std::string& knoten) {
    Geraet g;
    g.nummer = nummer;
    g.knoten = knoten;
    const std::string eintrag = sysEintrag(w, nummer);
    std::error_code f;
    const fs::path echt = fs::canonical(eintrag, f);
    if (!f) {
        g.name = echt.filename().string();
        g.sysPfad = ohneWurzel(w, echt.string());
        const fs::path geraet = fs::canonical(eintrag + "/device", f);
        if (!f) {
            // Since Linux 6.5 the 8250 ports sit on "port" and "ctrl" devices of the serial core;
            // the driver that a person knows is the one above them.
            fs::path oben = geraet;
            for (int stufe = 0; stufe < 3; ++stufe, oben = oben.parent_path()) {
                g.treiber = letzterTeil(linkZiel(oben.string() + "/driver"));
                if (g.treiber != "port" && g.treiber != "ctrl")
                    break;
            }
            // The USB device is the first one above the port that carries a vendor id.
            const std::string geraete = w("/sys/devices");
            fs::path p = geraet;
            for (int stufe = 0; stufe < 6 && p.string().rfind(geraete, 0) == 0;
                 ++stufe, p = p.parent_path()) {
                if (fs::exists(p / "idVendor", f)) {
                    g.vendorId = ersteZeile((p / "idVendor").string());
                    g.productId = ersteZeile((p / "idProduct").string());
                    g.hersteller = ersteZeile((p / "manufacturer").string());
                    g.produkt = ersteZeile((p / "product").string());
                    g.seriennummer = ersteZeile((p / "serial").string());
                    break;
                }
            }
        }
    } else if (ostra::pseudoTerminal(nummer)) {
        g.name = knoten.rfind("/dev/", 0) == 0 ? knoten.substr(5) : knoten;
        g.treiber = "pty";
    }
    if (g.knoten.empty())
        g.knoten = "/dev/" + g.name;
    stabileNamen(w, g);
    return g;
}

std::vector<Geraet> alleGeraete(const Wurzel& w) {
    std::vector<Geraet> geraete;
    std::error_code f;
    for (fs::directory_iterator it(w("/sys/class/tty"), f), ende; !f && it != ende; it.increment(f)) {
        const std::string tty = it->path().string();
        std::error_code g;
        if (!fs::exists(tty + "/device", g) || ohneUart(tty))
            continue;
        const std::string dev = ersteZeile(tty + "/dev");
        unsigned haupt = 0, neben = 0;
        char doppelpunkt = 0;
        std::istringstream lesen(dev);
        if (!(lesen >> haupt >> doppelpunkt >> neben) || doppelpunkt != ':')
            continue;
        const std::string name = it->path().filename().string();
        geraete.push_back(geraetZu(w, makedev(haupt, neben), "/dev/" + name));
    }
    std::sort(geraete.begin(), geraete.end(), [](const Geraet& a, const Geraet& b) {
        // ttyS2 before ttyS10: by the letters, then by the number's length, then the text.
        const auto stamm = [](const std::string& n) { return n.substr(0, n.find_first_of("0123456789")); };
        if (stamm(a.name) != stamm(b.name))
            return stamm(a.name) < stamm(b.name);
        if (a.name.size() != b.name.size())
            return a.name.size() < b.name.size();
        return a.name < b.name;
    });
    return geraete;
}

Zugriff zugriff(const std::string& echterPfad) {
    Zugriff z;
    struct stat s {};
    if (::stat(echterPfad.c_str(), &s) != 0) {
        z.text = "nein: " + std::string(std::strerror(errno));
        return z;
    }
    const group* gruppe = ::getgrgid(s.st_gid);
    const std::string gruppenName = gruppe ? gruppe->gr_name : std::to_string(s.st_gid);
    if (::access(echterPfad.c_str(), R_OK | W_OK) == 0) {
        z.darf = true;
        z.text = ::geteuid() == 0 ? "ja (root)" : "ja (Gruppe " + gruppenName + ")";
        return z;
    }
    if ((s.st_mode & 0060) != 0060) {
        char modus[8];
        std::snprintf(modus, sizeof modus, "%04o", static_cast<unsigned>(s.st_mode & 07777));
        z.text = std::string("nein: Modus ") + modus + ", die Gruppe " + gruppenName +
                 " darf nicht lesen und schreiben";
        return z;
    }
    const passwd* ich = ::getpwuid(::getuid());
    const std::string benutzer = ich ? ich->pw_name : std::to_string(::getuid());
    bool eingetragen = ich && ich->pw_gid == s.st_gid;
    if (gruppe)
        for (char** mitglied = gruppe->gr_mem; *mitglied && !eingetragen; ++mitglied)
            eingetragen = benutzer == *mitglied;
    z.text = eingetragen ? "nein: " + benutzer + " ist in der Gruppe " + gruppenName +
                               " eingetragen, aber noch nicht neu angemeldet"
                         : "nein: " + benutzer + " ist nicht in der Gruppe " + gruppenName +
                               " (sudo adduser " + benutzer + " " + gruppenName + ", dann neu anmelden)";
    return z;
}

std::vector<std::string> inhaber(const std::string& echterPfad) {
    struct stat ziel {};
    if (::stat(echterPfad.c_str(), &ziel) != 0)
        return {};
    // The module's answer (port/halter.h), with what each one does.
    std::vector<std::string> texte;
    for (const ostra::Halter& h : ostra::halterFinden(ziel)) {
        std::vector<std::string> wie;
        if (h.flock)
            wie.emplace_back("flock");
        if (h.sperre)
            wie.emplace_back("Sperre");
        if (h.offen)
            wie.emplace_back("offen");
        std::string text = std::to_string(h.pid) + " " + h.name.toStdString() + " (";
        for (std::size_t i = 0; i < wie.size(); ++i)
            text += (i ? ", " : "") + wie[i];
        texte.push_back(text + ")");
    }
    return texte;
}

bool modemManagerDa(const Wurzel& w) {
    std::error_code f;
    for (const char* pfad : {"/usr/sbin/ModemManager", "/lib/systemd/system/ModemManager.service",
                             "/usr/lib/systemd/system/ModemManager.service"})
        if (fs::exists(w(pfad), f))
            return true;
    return false;
}

std::string udevRegelDatei(int port) {
    return "/etc/udev/rules.d/70-ostra-empfang-com" + std::to_string(port) + ".rules";
}

namespace {
// udev compares with glob patterns and has no escapes in plain strings: every byte that could
// end the string or act as a pattern becomes "?", which matches exactly that one byte.
std::string alsMuster(const std::string& wert) {
    std::string muster;
    for (const unsigned char z : wert)
        muster += (std::isalnum(z) || z == '.' || z == '-' || z == '_' || z == ':' || z == ' ' || z == '/')
                      ? static_cast<char>(z)
                      : '?';
    return muster;
}
} // namespace

std::string udevRegel(const Geraet& g, int port) {
    std::string merkmale = "ATTRS{idVendor}==\"" + alsMuster(g.vendorId) + "\", ATTRS{idProduct}==\"" +
                           alsMuster(g.productId) + "\"";
    if (!g.seriennummer.empty())
        merkmale += ", ATTRS{serial}==\"" + alsMuster(g.seriennummer) + "\"";
    std::string regel =
        "# Geschrieben von ostra-com: COM" + std::to_string(port) + " des Ostra Empfangsmoduls (" +
        alsMuster(g.hersteller + " " + g.produkt) + ").\n" +
        "# ModemManager prueft dieses Geraet nicht mit AT-Befehlen. Entfernen: ostra-com remove com" +
        std::to_string(port) + "\n";
    if (g.seriennummer.empty())
        regel += "# Der Adapter hat keine Seriennummer: die Regel gilt fuer jeden Adapter " +
                 alsMuster(g.vendorId) + ":" + alsMuster(g.productId) + ".\n";
    regel += "ACTION!=\"remove\", SUBSYSTEM==\"tty\", " + merkmale + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
    std::string usb = merkmale;
    for (const char* von : {"ATTRS{idVendor}", "ATTRS{idProduct}", "ATTRS{serial}"}) {
        const auto stelle = usb.find(von);
        if (stelle != std::string::npos)
            usb.erase(stelle + 4, 1); // ATTRS -> ATTR: the USB device's own attributes
    }
    regel += "ACTION!=\"remove\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", " + usb +
             ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
    return regel;
}

} // namespace ostra::com
