/*
 * Joins two views of /proc: lock lines whose file system device and inode match the node, and open
 * descriptors that stat to the same device. Both passes write into one map keyed by PID, so a
 * process found both ways becomes a single entry with several flags set. Names are looked up last,
 * and the lock holders are then moved to the front.
 */
#include "port/halter.h"

#include "foundation/posix.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ostra {
namespace {

// A PID from a /proc entry or a /proc/locks field; 0 for anything else.
pid_t alsPid(const std::string& text) {
    // Ten digits are enough for the largest accepted PID, 2147483647; "self" or "-1" gives 0.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const long wert = std::strtol(text.c_str(), nullptr, 10);
    // The length test still lets 9999999999 through, so the range is checked before the cast.
    return wert > 0 && wert <= 0x7fffffff ? static_cast<pid_t>(wert) : 0;
}

} // namespace

QByteArray prozessName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return QByteArray::fromStdString(name);
}

bool hatGeraetOffen(pid_t pid, const struct stat& geraet) {
    const std::string fdPfad = "/proc/" + std::to_string(pid) + "/fd";
    const Verzeichnisstrom fds = Verzeichnisstrom::oeffnen(fdPfad.c_str());
    while (const dirent* f = fds.naechster()) {
        struct stat s {};
        // stat() follows the descriptor's link to the open file. A descriptor closed in the
        // meantime fails here and is passed over.
        if (f->d_name[0] != '.' && ::stat((fdPfad + "/" + f->d_name).c_str(), &s) == 0 &&
            gleichesGeraet(s, geraet))
            return true;
    }
    return false;
}

std::vector<Halter> halterFinden(const struct stat& geraet) {
    std::map<pid_t, Halter> wer;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a waiter's line has "->" after the number.
    std::ifstream locks("/proc/locks");
    for (std::string zeile; std::getline(locks, zeile);) {
        std::istringstream teile(zeile);
        std::string nr, art, beratend, modus, pid, ort;
        if (!(teile >> nr >> art >> beratend >> modus >> pid >> ort) || art == "->")
            continue;
        if (art != "FLOCK" && art != "POSIX")
            continue;
        unsigned haupt = 0, neben = 0;
        unsigned long long knoten = 0;
        char rest = 0;
        // "00:05:87" reads as major 0 and minor 5 in hexadecimal and inode 87 in decimal. The
        // trailing %c must find nothing: "00:05:87x" would convert four fields and is skipped.
        if (std::sscanf(ort.c_str(), "%x:%x:%llu%c", &haupt, &neben, &knoten, &rest) != 3 ||
            makedev(haupt, neben) != geraet.st_dev || knoten != geraet.st_ino)
            continue;
        const pid_t nummer = alsPid(pid);
        if (nummer == 0)
            continue;
        Halter& h = wer[nummer];
        (art == "FLOCK" ? h.flock : h.sperre) = true;
    }
    const pid_t selbst = ::getpid();
    const Verzeichnisstrom proc = Verzeichnisstrom::oeffnen("/proc");
    while (const dirent* e = proc.naechster()) {
        const pid_t nummer = alsPid(e->d_name);
        if (nummer != 0 && nummer != selbst && hatGeraetOffen(nummer, geraet))
            wer[nummer].offen = true;
    }
    std::vector<Halter> liste;
    for (auto& [pid, h] : wer) {
        // Entries made through operator[] have no PID of their own yet; the map key supplies it.
        h.pid = pid;
        h.name = prozessName(pid);
        liste.push_back(std::move(h));
    }
    // Stability keeps the map's PID order within both groups: 300 (open), 500 (lock), 700 (open)
    // becomes 500, 300, 700.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const Halter& a, const Halter& b) { return a.sperrt() && !b.sperrt(); });
    return liste;
}

} // namespace ostra
