/*
 * Reports whether a network target can be reached, and does not connect when a process on this
 * machine already has a connection to it. serverZustand resolves the target and compares each
 * address with the kernel's TCP tables, which verbindungen reads. On a match, halter looks for the
 * owning process through the socket's inode. Only without a match is a connection set up, and then
 * ended again. Both sides of the comparison use one form: 16 address bytes in network order and
 * the port in host order.
 */
#include "netz.h"

#include "foundation/posix.h"
#include "port/halter.h"
#include "port/netzverbindung_linux.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostra::com {

namespace {

// The mapped form lets an IPv4 target also match a connection that an IPv6 socket made and that is
// listed in tcp6.
struct Verbindung {
    std::array<uint8_t, 16> adresse{}; // IPv4 as ::ffff:a.b.c.d
    uint16_t port = 0;
    unsigned long uid = 0;
    unsigned long inode = 0;
};

// For a family other than these two, the address stays all zero and `port` keeps the caller's
// value.
std::array<uint8_t, 16> alsV6(const sockaddr_storage& s, uint16_t& port) {
    std::array<uint8_t, 16> a{};
    if (s.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&s);
        a[10] = a[11] = 0xff;
        std::memcpy(a.data() + 12, &v4->sin_addr, 4);
        port = ntohs(v4->sin_port);
    } else if (s.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&s);
        std::memcpy(a.data(), &v6->sin6_addr, 16);
        port = ntohs(v6->sin6_port);
    }
    return a;
}

// Established (or starting) connections of this machine, from /proc/net/tcp and tcp6: the
// remote address as the kernel prints it (32-bit words in the machine's order), the uid and
// the socket's inode.
std::vector<Verbindung> verbindungen() {
    std::vector<Verbindung> liste;
    for (const char* datei : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const bool v6 = std::strcmp(datei, "/proc/net/tcp6") == 0;
        std::ifstream tcp(datei);
        std::string zeile;
        // Drops the column headings. If the table cannot be opened, this and the loop read
        // nothing, and the other table still counts.
        std::getline(tcp, zeile);
        while (std::getline(tcp, zeile)) {
            std::istringstream teile(zeile);
            // The queue pair and the timer pair are each joined by a colon and so are one word,
            // which makes the inode the tenth.
            std::string nr, lokal, fern, stand, warte, zeit, wieder, uid, frist, inode;
            teile >> nr >> lokal >> fern >> stand >> warte >> zeit >> wieder >> uid >> frist >> inode;
            if (stand != "01" && stand != "02") // ESTABLISHED, SYN_SENT
                continue;
            const auto doppel = fern.find(':');
            // The colon's place proves that all 8 or 32 address digits are there before they are
            // cut into words.
            if (doppel == std::string::npos || doppel != (v6 ? 32u : 8u))
                continue;
            Verbindung v;
            if (v6) {
                for (int w = 0; w < 4; ++w) {
                    const uint32_t wort =
                        static_cast<uint32_t>(std::strtoul(fern.substr(w * 8, 8).c_str(), nullptr, 16));
                    std::memcpy(v.adresse.data() + w * 4, &wort, 4);
                }
            } else {
                const uint32_t wort =
                    static_cast<uint32_t>(std::strtoul(fern.substr(0, 8).c_str(), nullptr, 16));
                // Copying the parsed word's memory restores network order: on a little-endian
                // machine "0100007F" becomes the bytes 7f 00 00 01.
                v.adresse[10] = v.adresse[11] = 0xff;
                std::memcpy(v.adresse.data() + 12, &wort, 4);
            }
            // The port is printed as a plain number, so it needs no ntohs: "0FA0" is 4000.
            v.port = static_cast<uint16_t>(std::strtoul(fern.substr(doppel + 1).c_str(), nullptr, 16));
            v.uid = std::strtoul(uid.c_str(), nullptr, 10);
            v.inode = std::strtoul(inode.c_str(), nullptr, 10);
            liste.push_back(v);
        }
    }
    return liste;
}

// Which process holds the socket `inode`, where this user may look.
std::string halter(const Verbindung& v) {
    const std::string gesucht = "socket:[" + std::to_string(v.inode) + "]";
    const Verzeichnisstrom proc = Verzeichnisstrom::oeffnen("/proc");
    while (const dirent* e = proc.naechster()) {
        const std::string pid = e->d_name;
        // Only the numeric names are processes; this also keeps std::stol below from meeting
        // anything but digits.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fds = "/proc/" + pid + "/fd";
        const Verzeichnisstrom fd = Verzeichnisstrom::oeffnen(fds.c_str());
        while (const dirent* f = fd.naechster()) {
            char ziel[64];
            const ssize_t n = ::readlink((fds + "/" + f->d_name).c_str(), ziel, sizeof ziel - 1);
            // readlink writes no terminating zero, hence the length. "." and ".." are no links and
            // fail here. A target cut at 63 characters cannot equal the shorter text sought.
            if (n > 0 && std::string(ziel, static_cast<std::size_t>(n)) == gesucht)
                return "PID " + pid + " (" + prozessName(static_cast<pid_t>(std::stol(pid))).toStdString() + ")";
        }
    }
    // Reached when no readable descriptor matched, for instance because the process belongs to
    // another user; the uid comes from the table row itself.
    return "einem Programm des Benutzers " + std::to_string(v.uid);
}

} // namespace

std::string serverZustand(const Netzziel& ziel) {
    PortErgebnis fehler;
    const std::vector<sockaddr_storage> adressen = netz::adressen(ziel, ErreichbarFrist, fehler);
    // A PortErgebnis is true on success, so despite the variable's name this branch is the
    // failure.
    if (!fehler)
        return "nicht erreichbar: " + fehler.text.toStdString();
    const std::vector<Verbindung> offen = verbindungen();
    for (const sockaddr_storage& a : adressen) {
        uint16_t port = 0;
        const auto v6 = alsV6(a, port);
        // All resolved addresses are checked before any connection is tried, so a name with
        // several addresses is found by whichever one is in use.
        for (const Verbindung& v : offen)
            if (v.adresse == v6 && v.port == port)
                return "gehalten von " + halter(v) + ": keine Verbindung versucht";
    }
    netz::Aufbau aufbau = netz::aufbauen(ziel, ErreichbarFrist);
    if (!aufbau.ergebnis)
        return "nicht erreichbar: " + aufbau.ergebnis.text.toStdString();
    netz::abmelden(std::move(aufbau.socket));
    return ziel.art == Netzziel::Art::Rfc2217 ? "erreichbar (RFC 2217 ausgehandelt)" : "erreichbar (TCP)";
}

} // namespace ostra::com
