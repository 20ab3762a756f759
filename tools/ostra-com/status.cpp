/*
 * Finds the sockets that modules listen on, asks each one for its status and prints the answers as
 * text. statusZeigen drives it: ordner names candidate folders with their owners, orte turns these
 * and the kernel's socket table into a list, fragen holds one time-limited exchange per socket,
 * and felder with wert splits a reply into keyed values. The list is only a snapshot, so a socket
 * may vanish or change hands before its turn; fragen therefore checks folder, node and peer again.
 * Sockets are asked one after another, so the waits for silent ones add up.
 */
#include "status.h"

#include "foundation/posix.h"
#include "foundation/startort.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostra::com {

namespace {

using Uhr = std::chrono::steady_clock;

// Where a module of `besitzer` may listen.
struct Ort {
    std::string ordner; // a folder; empty for a name in the abstract namespace
    std::string name;   // the socket's name in the folder, or the abstract name
    // For a folder, the owner it must have; for an abstract name, the uid its last part claims.
    // fragen compares it with the peer's uid either way.
    uid_t besitzer = 0;
};

bool endetMit(const std::string& text, const std::string& ende) {
    // The size test must come first: for a shorter text the subtraction would wrap and compare
    // would throw.
    return text.size() >= ende.size() && text.compare(text.size() - ende.size(), ende.size(), ende) == 0;
}

// The cache folder's lock folder of a user, as the module makes it.
std::string startOrdner(const std::string& cache) {
    // A relative or empty path yields an empty string, which orte skips.
    return cache.empty() || cache[0] != '/' ? std::string() : cache + "/" + startort::OrdnerName;
}

// The folders to look in, with whose they must be: this user's own, and for root every user's.
std::vector<std::pair<std::string, uid_t>> ordner() {
    std::vector<std::pair<std::string, uid_t>> liste;
    const uid_t ich = ::getuid();
    if (const char* laufzeit = std::getenv("XDG_RUNTIME_DIR"))
        liste.emplace_back(laufzeit, ich);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        liste.emplace_back(startOrdner(cache), ich);
    // With the usual HOME and XDG_CACHE_HOME=$HOME/.cache this repeats the entry above; orte drops
    // the duplicate by inode.
    if (const char* heim = std::getenv("HOME"); heim != nullptr && heim[0] == '/')
        liste.emplace_back(startOrdner(std::string(heim) + "/.cache"), ich);
    if (ich != 0)
        return liste;
    // Root: every user's runtime directory and default cache folder.
    if (DIR* d = ::opendir("/run/user")) {
        while (const dirent* e = ::readdir(d)) {
            char* ende = nullptr;
            const unsigned long uid = std::strtoul(e->d_name, &ende, 10);
            // "1000" leaves ende at the terminator and is taken; "." and ".." convert nothing, so
            // ende stays on the dot and they are skipped.
            if (e->d_name[0] != '\0' && *ende == '\0')
                liste.emplace_back(std::string("/run/user/") + e->d_name, static_cast<uid_t>(uid));
        }
        ::closedir(d);
    }
    ::setpwent();
    while (const passwd* pw = ::getpwent())
        if (pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
            liste.emplace_back(startOrdner(std::string(pw->pw_dir) + "/.cache"), pw->pw_uid);
    ::endpwent();
    return liste;
}

// The sockets in the folders, each folder taken only when it is its user's alone (the module's
// own rule); then the names in the abstract namespace, "ostra-empfang-<hash>-<uid>", from
// /proc/net/unix.
std::vector<Ort> orte() {
    std::vector<Ort> liste;
    // Device and inode identify a folder, so one reached by two paths is searched once.
    std::set<std::pair<dev_t, ino_t>> gesehen;
    for (const auto& [pfad, besitzer] : ordner()) {
        Deskriptor d;
        // An empty result means the folder passed; from here on d stands for it, not the path.
        if (pfad.empty() || !startort::eigenerOrdner(QByteArray::fromStdString(pfad), besitzer, d).isEmpty())
            continue;
        struct stat st {};
        if (::fstat(d.fd(), &st) != 0 || !gesehen.insert({st.st_dev, st.st_ino}).second)
            continue;
        // The stream gets a duplicate descriptor because fstatat below still needs d.
        Verzeichnisstrom strom = Verzeichnisstrom::aus(Deskriptor(::dup(d.fd())));
        while (const dirent* e = strom.naechster()) {
            const std::string name = e->d_name;
            if (name.rfind(startort::Vorsilbe, 0) != 0 || !endetMit(name, startort::SocketEndung))
                continue;
            struct stat s {};
            // A symbolic link is judged as itself and so fails the socket test, even if it points
            // to a socket.
            if (::fstatat(d.fd(), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(s.st_mode) &&
                s.st_uid == besitzer)
                liste.push_back({pfad, name, besitzer});
        }
    }
    std::ifstream unix("/proc/net/unix");
    std::string zeile;
    // The first line holds the column titles.
    std::getline(unix, zeile);
    std::set<std::string> namen;
    while (std::getline(unix, zeile)) {
        // The table shows an abstract name with "@" in place of its leading zero byte.
        const auto at = zeile.find(" @");
        if (at == std::string::npos)
            continue;
        const std::string name = zeile.substr(at + 2);
        const auto strich = name.rfind('-');
        // A listening socket and the connections accepted from it appear under the same name; the
        // set keeps the first, so the module is asked once.
        if (name.rfind(startort::Vorsilbe, 0) != 0 || strich == std::string::npos ||
            !namen.insert(name).second)
            continue;
        char* ende = nullptr;
        // "ostra-empfang-ab12-1000" gives 1000, the part after the last dash. Anyone can choose
        // such a name, so this uid is a claim until fragen has compared it with the peer's.
        const unsigned long uid = std::strtoul(name.c_str() + strich + 1, &ende, 10);
        if (*ende != '\0' || (::getuid() != 0 && uid != ::getuid()))
            continue;
        liste.push_back({{}, name, static_cast<uid_t>(uid)});
    }
    return liste;
}

struct Antwort {
    // Weg is the default, so each early return in fragen before the connection counts as nobody
    // there. Abgewiesen means the connection ended without a byte, Stumm that the peer did not
    // take the request or finish in time.
    enum class Art { Gut, Abgewiesen, Stumm, Fremd, Weg } art = Art::Weg;
    std::string bytes;
    bool abgeschnitten = false;
};

// Asks the module at `ort`: connected through the folder's descriptor (no name on the way
// can be swapped), only to a process of the folder's user, within the time-out.
Antwort fragen(const Ort& ort) {
    Antwort a;
    // Non-blocking, so that neither connect nor recv can hang; poll does the waiting.
    Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s)
        return a;
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    socklen_t laenge = 0;
    // Declared outside the branch because the /proc path names this descriptor, which must stay
    // open until connect has returned.
    Deskriptor knoten;
    if (ort.ordner.empty()) {
        if (ort.name.size() + 1 >= sizeof adresse.sun_path)
            return a;
        // Byte 0 stays zero from the initialisation, which marks the name as abstract.
        std::memcpy(adresse.sun_path + 1, ort.name.data(), ort.name.size());
        // The length ends exactly at the name: in the abstract namespace trailing zero bytes would
        // count as part of it and make a different name.
        laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + ort.name.size());
    } else {
        Deskriptor d;
        if (!startort::eigenerOrdner(QByteArray::fromStdString(ort.ordner), ort.besitzer, d).isEmpty())
            return a;
        // O_PATH pins the node itself, since a socket cannot be opened for reading; the checks
        // below and connect then concern the same node.
        knoten = Deskriptor(::openat(d.fd(), ort.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!knoten || ::fstat(knoten.fd(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ort.besitzer)
            return a;
        // This path is also short, so it fits sun_path however long the folder's own path is.
        const std::string weg = "/proc/self/fd/" + std::to_string(knoten.fd());
        std::memcpy(adresse.sun_path, weg.c_str(), weg.size() + 1);
        laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + weg.size() + 1);
    }
    if (ohneUnterbrechung([&] { return ::connect(s.fd(), reinterpret_cast<sockaddr*>(&adresse), laenge); }) !=
        0) {
        a.art = errno == EAGAIN ? Antwort::Art::Stumm : Antwort::Art::Weg; // a full queue: it hangs
        return a;
    }
    ucred wer{};
    socklen_t wl = sizeof wer;
    // The kernel supplies these credentials, so the peer cannot choose them.
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_PEERCRED, &wer, &wl) != 0 || wer.uid != ort.besitzer) {
        a.art = Antwort::Art::Fremd;
        return a;
    }
    const char bitte[] = "status\n";
    // Seven bytes, without the terminating zero. MSG_NOSIGNAL turns a closed peer into an error
    // instead of a SIGPIPE that would end the tool.
    if (::send(s.fd(), bitte, sizeof bitte - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof bitte - 1)) {
        a.art = Antwort::Art::Stumm;
        return a;
    }
    // One deadline covers the whole answer, so a peer sending byte by byte gains no time: after
    // 1500 ms only 500 ms are left to poll.
    const auto frist = Uhr::now() + std::chrono::milliseconds(StatusFrist);
    for (;;) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
        pollfd p{s.fd(), POLLIN, 0};
        if (rest <= 0 || ohneUnterbrechung([&] { return ::poll(&p, 1, static_cast<int>(rest)); }) <= 0) {
            a.art = Antwort::Art::Stumm;
            return a;
        }
        char puffer[4096];
        const ssize_t n = ohneUnterbrechung([&] { return ::recv(s.fd(), puffer, sizeof puffer, 0); });
        // Readiness can prove false; the loop then polls again with what remains of the time.
        if (n < 0 && errno == EAGAIN)
            continue;
        // The peer's closing ends the answer. After an error, too, the bytes already received
        // count as one.
        if (n <= 0) {
            a.art = a.bytes.empty() ? Antwort::Art::Abgewiesen : Antwort::Art::Gut;
            return a;
        }
        a.bytes.append(puffer, static_cast<std::size_t>(n));
        // Exactly 8192 bytes are still complete and reading goes on; 8190 plus 10 more are cut
        // back to 8192 and marked.
        if (a.bytes.size() > static_cast<std::size_t>(StatusGrenze)) {
            a.bytes.resize(StatusGrenze);
            a.abgeschnitten = true;
            a.art = Antwort::Art::Gut;
            return a;
        }
    }
}

// A value as the module escaped it (\t \n \r \\), undone; a line end or tab in it becomes a
// blank, so that one value stays one line of ours.
std::string wert(const std::string& roh) {
    std::string aus;
    for (std::size_t i = 0; i < roh.size(); ++i) {
        char c = roh[i];
        if (c == '\\' && i + 1 < roh.size()) {
            const char n = roh[++i];
            // An escaped backslash yields the backslash itself, and an unknown escape its bare
            // letter. A lone backslash at the very end is kept.
            c = n == 't' || n == 'n' || n == 'r' ? ' ' : n;
        } else if (c == '\t' || c == '\r') {
            c = ' ';
        }
        aus += c;
    }
    return aus;
}

// Splits lines of key, tab and value: "pid\t42" becomes f["pid"] = "42". Lines without a tab are
// ignored, and a last line without a line end still counts.
std::map<std::string, std::string> felder(const std::string& antwort) {
    std::map<std::string, std::string> f;
    std::size_t anfang = 0;
    while (anfang < antwort.size()) {
        std::size_t ende = antwort.find('\n', anfang);
        if (ende == std::string::npos)
            ende = antwort.size();
        const std::string zeile = antwort.substr(anfang, ende - anfang);
        const auto tab = zeile.find('\t');
        // The first line with a key wins; later ones cannot overwrite it.
        if (tab != std::string::npos && !f.count(zeile.substr(0, tab)))
            f[zeile.substr(0, tab)] = wert(zeile.substr(tab + 1));
        anfang = ende + 1;
    }
    return f;
}

std::string ortText(const Ort& o) {
    return o.ordner.empty() ? "@" + o.name : o.ordner + "/" + o.name;
}

} // namespace

int statusZeigen(std::ostream& aus) {
    // Counts the sockets that lead to output; Weg and Fremd stay out, so they alone still give the
    // closing "none running" line.
    int gefunden = 0;
    for (const Ort& o : orte()) {
        const Antwort a = fragen(o);
        switch (a.art) {
        case Antwort::Art::Weg: // a socket left by a module that ended
        case Antwort::Art::Fremd:
            continue;
        case Antwort::Art::Stumm:
            ++gefunden;
            aus << ortText(o) << ": keine Antwort in " << StatusFrist / 1000 << " s ("
                << startort::benutzer(o.besitzer).toStdString() << ")\n\n";
            continue;
        case Antwort::Art::Abgewiesen:
            ++gefunden;
            aus << ortText(o) << ": das Modul gibt keine Auskunft (eine ältere Version?)\n\n";
            continue;
        case Antwort::Art::Gut:
            break;
        }
        ++gefunden;
        // Not const, because f[...] below inserts an empty string for a missing key; missing and
        // empty fields are thus treated alike.
        auto f = felder(a.bytes);
        // This key is the mark of a module's answer; without it nothing from the reply is printed.
        if (!f.count("ostra-empfang-status")) {
            aus << ortText(o) << ": keine Antwort eines Empfangsmoduls\n\n";
            continue;
        }
        // The uid in the answer takes precedence; the socket's owner stands in when the field is
        // missing.
        const std::string benutzer =
            f.count("benutzer")
                ? startort::benutzer(static_cast<uid_t>(std::strtoul(f["benutzer"].c_str(), nullptr, 10)))
                      .toStdString()
                : startort::benutzer(o.besitzer).toStdString();
        aus << f["programm"] << "  (PID " << f["pid"] << ", " << benutzer << ")\n";
        if (!f["ziel"].empty())
            aus << "  " << f["ziel"] << '\n';
        if (!f["geraet"].empty())
            aus << "  offen: " << f["geraet"] << '\n';
        aus << "  " << f["zustand"];
        if (!f["seit"].empty())
            aus << " seit " << f["seit"];
        aus << '\n';
        if (!f["grund"].empty())
            aus << "  Grund: " << f["grund"] << '\n';
        if (a.abgeschnitten)
            aus << "  (Antwort nach " << StatusGrenze << " Byte abgeschnitten)\n";
        aus << '\n';
    }
    if (gefunden == 0)
        aus << (::getuid() == 0 ? "Kein Empfangsmodul läuft.\n"
                                : "Kein Empfangsmodul dieses Benutzers läuft.\n");
    // Finding no module is a result, not a failure.
    return 0;
}

} // namespace ostra::com
