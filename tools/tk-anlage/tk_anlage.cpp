// ostra-tk-anlage: plays the telephone system at the other end of the module's serial link.
//
// It creates a pseudo-terminal pair, sets the slave raw and links it as
// <programmdir>/dosdevices/comN, where the module looks for port N (the entry as the module
// finds it, port/com_funktionen.h: DOSDEVICES/COM1 of a Windows installation, or a new comN in
// the folder found). It keeps the slave open itself, so the link survives the module closing
// and reopening the port (no hang-up, no lost byte), and prints what the module sends.
//
// Usage: ostra-tk-anlage --programm DIR [--port N] [--ohne-geraet]
//        (N from 1 to 255, default 1; --ohne-geraet starts with the adapter unplugged: a
//        dangling link, no pseudo-terminal until "anschliessen")
//
// Output, on stdout, one line per event, flushed at once:
//   hh:mm:ss.mmm BEREIT <slave path> <link path>   first line: the link is in place
//   hh:mm:ss.mmm ACK                               byte 0x06 (arriving outside a line)
//   hh:mm:ss.mmm SI                                byte 0x0F (arriving outside a line)
//   hh:mm:ss.mmm ZEILE "text"                      bytes ending in CR LF, without the CR LF;
//                                                  printable ASCII as it is, \" and \\ for the
//                                                  quote and backslash, \xHH for every other byte
//   hh:mm:ss.mmm BYTES 41 0A FF                    anything else, in hex, once the line has
//                                                  been quiet for 100 ms (or 4096 bytes piled up)
//   hh:mm:ss.mmm GESENDET XOFF | GESENDET XON      a command was carried out
//   hh:mm:ss.mmm GESENDET N BYTES                  "saetze": what the line took of them
//   hh:mm:ss.mmm EINSTELLUNGEN speed=9600 CSTOPB=0 PARODD=0 CMSPAR=0 IXON=1 IXOFF=1 IXANY=0
//                CLOCAL=1 HUPCL=0 EXKLUSIV=1       (one line) the settings the module gave the
//                                                  line; EXKLUSIV=1 while a program holds it
//                                                  with TIOCEXCL, i.e. the module has it open
//   hh:mm:ss.mmm FEHLER <text>                     an unknown command, or a failure
//   hh:mm:ss.mmm GETRENNT                          "trennen" done: the line is hung up
//   hh:mm:ss.mmm ANGESCHLOSSEN <slave path>        "anschliessen" or "umhaengen" done
//   hh:mm:ss.mmm ENDE                              last line, the link is put back as found
// The time is the local time at which the first byte of the event arrived.
//
// Commands on stdin, one a line: "xoff" (send 0x13 to the module), "xon" (0x11),
// "saetze N" (N call-charge records of 64 bytes to the module, as far as the line takes them
// at once; the module reads none), "einstellungen", "trennen" (the adapter is pulled: both ends close, so the
// module's end hangs up, and the link dangles), "anschliessen" (plugged in again: a new pseudo-terminal,
// linked), "umhaengen" (the link is pointed at a new pseudo-terminal while the old one
// stays open: another device under the same name), "ende". The end of stdin ends nothing
// (the program can run with </dev/null); "ende", SIGTERM, SIGINT, SIGHUP and the hang-up of
// the terminal it runs in end it. Exit status 0 on a clean end, 2 for bad arguments, 1 when
// the link could not be made.
//
// The link it found: a dosdevices/comN that is already there is the customer's mapping (the
// real adapter). The companion stands in for it while it runs and puts it back, as it was,
// when it ends; where there was none, its own link goes. A link that someone else put there
// meanwhile (ostra-com set, another run) is left as it is.
#include "foundation/pfad.h"
#include "port/com_funktionen.h"
#include "port/termios_zwei.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr int RuheMs = 100;
constexpr size_t HoechstensOffen = 4096;

const char* const Hilfe =
    "Aufruf: ostra-tk-anlage --programm VERZEICHNIS [--port N] [--ohne-geraet]\n"
    "\n"
    "Spielt die Telefonanlage am seriellen Anschluss des Empfangsmoduls: legt ein\n"
    "Pseudo-Terminal an, verweist VERZEICHNIS/dosdevices/comN darauf (N 1 bis 255, Vorgabe 1)\n"
    "und zeigt, was das Modul sendet, eine Zeile je Ereignis:\n"
    "  hh:mm:ss.mmm BEREIT <slave> <verweis>   erste Zeile\n"
    "  hh:mm:ss.mmm ACK | SI                    die Bytes 0x06 und 0x0F\n"
    "  hh:mm:ss.mmm ZEILE \"text\"               Bytes mit CR LF am Ende (\\\" \\\\ \\xHH)\n"
    "  hh:mm:ss.mmm BYTES 41 0A                 alles andere, hexadezimal\n"
    "  hh:mm:ss.mmm GESENDET XOFF | XON | N BYTES\n"
    "  hh:mm:ss.mmm EINSTELLUNGEN speed=9600 CSTOPB=0 PARODD=0 CMSPAR=0 IXON=1 IXOFF=1\n"
    "               IXANY=0 CLOCAL=1 HUPCL=0 EXKLUSIV=1   (eine Zeile)\n"
    "  hh:mm:ss.mmm FEHLER <text>\n"
    "  hh:mm:ss.mmm ENDE                        letzte Zeile, der Verweis ist wie vorher\n"
    "  hh:mm:ss.mmm GETRENNT | ANGESCHLOSSEN <slave>\n"
    "Befehle auf stdin, einer je Zeile: xoff, xon, saetze N (N Gebührensätze an das Modul,\n"
    "so viele die Leitung sofort nimmt), einstellungen, trennen (Adapter\n"
    "abziehen: aufgelegt, Verweis ins Leere), anschliessen (neues Pseudo-Terminal,\n"
    "verwiesen), umhaengen (Verweis auf ein neues Pseudo-Terminal, das alte bleibt offen),\n"
    "ende. --ohne-geraet beginnt abgezogen.\n"
    "SIGTERM, SIGINT, SIGHUP und das Schließen des Terminals beenden ebenfalls. Am Ende kommt\n"
    "ein Verweis comN, der vorher da war, zurück; sonst wird der eigene entfernt.\n";

// Written by the signal handler, read by the loop: the self-pipe wakes the poll.
int weckSchreiben = -1;

void beiSignal(int) {
    const char b = 1;
    const ssize_t r = write(weckSchreiben, &b, 1);
    (void)r;
}

std::string zeitText(const timeval& t) {
    tm lokal{};
    localtime_r(&t.tv_sec, &lokal);
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%02d:%02d:%02d.%03ld", lokal.tm_hour, lokal.tm_min, lokal.tm_sec,
                  static_cast<long>(t.tv_usec / 1000));
    return puffer;
}

timeval jetzt() {
    timeval t{};
    gettimeofday(&t, nullptr);
    return t;
}

void melden(const timeval& wann, const std::string& text) {
    std::printf("%s %s\n", zeitText(wann).c_str(), text.c_str());
    std::fflush(stdout);
}

std::string zeileText(const std::string& bytes) {
    std::string t = "ZEILE \"";
    for (const unsigned char b : bytes) {
        if (b == '"' || b == '\\') {
            t += '\\';
            t += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            t += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            t += hex;
        }
    }
    return t + "\"";
}

std::string bytesText(const std::string& bytes) {
    std::string t = "BYTES";
    for (const unsigned char b : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", b);
        t += hex;
    }
    return t;
}

// Cuts what arrives into the events of the output.
class Zerleger {
public:
    void aufnehmen(const char* daten, size_t n, const timeval& wann) {
        for (size_t i = 0; i < n; ++i) {
            const char b = daten[i];
            if (offen_.empty() && (b == 0x06 || b == 0x0F)) {
                melden(wann, b == 0x06 ? "ACK" : "SI");
                continue;
            }
            if (offen_.empty())
                anfang_ = wann;
            offen_ += b;
            if (offen_.size() >= 2 && offen_.compare(offen_.size() - 2, 2, "\r\n") == 0) {
                melden(anfang_, zeileText(offen_.substr(0, offen_.size() - 2)));
                offen_.clear();
            } else if (offen_.size() >= HoechstensOffen) {
                ausgeben();
            }
        }
    }
    bool wartet() const { return !offen_.empty(); }
    void ausgeben() {
        if (offen_.empty())
            return;
        melden(anfang_, bytesText(offen_));
        offen_.clear();
    }

private:
    std::string offen_;
    timeval anfang_{};
};

unsigned long rateVon(int master) {
    return ostra::abbild::rateLesen(master).value_or(0);
}

std::string einstellungen(int master, int slave) {
    termios t{};
    if (tcgetattr(master, &t) != 0)
        return std::string("FEHLER tcgetattr: ") + std::strerror(errno);
    int exklusiv = 0;
    ioctl(slave, TIOCGEXCL, &exklusiv);
    auto bit = [](tcflag_t feld, tcflag_t maske) { return (feld & maske) != 0 ? "1" : "0"; };
    return "EINSTELLUNGEN speed=" + std::to_string(rateVon(master)) + " CSTOPB=" + bit(t.c_cflag, CSTOPB) +
           " PARODD=" + bit(t.c_cflag, PARODD) + " CMSPAR=" + bit(t.c_cflag, CMSPAR) +
           " IXON=" + bit(t.c_iflag, IXON) + " IXOFF=" + bit(t.c_iflag, IXOFF) +
           " IXANY=" + bit(t.c_iflag, IXANY) + " CLOCAL=" + bit(t.c_cflag, CLOCAL) +
           " HUPCL=" + bit(t.c_cflag, HUPCL) + " EXKLUSIV=" + (exklusiv != 0 ? "1" : "0");
}

// Puts the link in place atomically; an older link (of an earlier run) is replaced, anything
// that is not a link is left alone.
bool verweisAnlegen(const std::string& ordner, const std::string& verweis, const std::string& ziel) {
    if (mkdir(ordner.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "ostra-tk-anlage: %s: %s\n", ordner.c_str(), std::strerror(errno));
        return false;
    }
    struct stat s {};
    if (lstat(verweis.c_str(), &s) == 0 && !S_ISLNK(s.st_mode)) {
        std::fprintf(stderr, "ostra-tk-anlage: %s ist kein Verweis, bleibt unberührt\n", verweis.c_str());
        return false;
    }
    const std::string neu = verweis + ".tk-anlage." + std::to_string(getpid());
    unlink(neu.c_str());
    if (symlink(ziel.c_str(), neu.c_str()) != 0 || rename(neu.c_str(), verweis.c_str()) != 0) {
        std::fprintf(stderr, "ostra-tk-anlage: %s: %s\n", verweis.c_str(), std::strerror(errno));
        unlink(neu.c_str());
        return false;
    }
    return true;
}

// Where a link leads, or nothing when `pfad` is no link.
std::optional<std::string> verweisLesen(const std::string& pfad) {
    std::string puffer(4096, '\0');
    const ssize_t n = readlink(pfad.c_str(), puffer.data(), puffer.size());
    if (n < 0 || static_cast<size_t>(n) >= puffer.size())
        return std::nullopt;
    puffer.resize(static_cast<size_t>(n));
    return puffer;
}

// Puts back what stood at the name before (`vorher`), or removes the name where nothing
// stood. Only while the name is still our own link: a later run or the technician's
// ostra-com set may have put theirs there.
void verweisZurueck(const std::string& ordner, const std::string& verweis, const std::string& ziel,
                    const std::optional<std::string>& vorher) {
    if (verweisLesen(verweis) != ziel) {
        std::fprintf(stderr, "ostra-tk-anlage: %s wurde inzwischen geändert, bleibt wie es ist\n",
                     verweis.c_str());
        return;
    }
    if (!vorher) {
        unlink(verweis.c_str());
    } else if (!verweisAnlegen(ordner, verweis, *vorher)) {
        std::fprintf(stderr, "ostra-tk-anlage: der frühere Verweis %s -> %s ließ sich nicht zurücksetzen\n",
                     verweis.c_str(), vorher->c_str());
    }
}

// "saetze N": N records as a telephone system sends them (date, time, extension, number,
// units, CR LF; 64 bytes each), as many as the line takes without waiting. Gives the bytes
// taken.
size_t saetzeSenden(int master, const std::string& anzahl) {
    const long n = std::strtol(anzahl.c_str(), nullptr, 10);
    std::string daten;
    for (long i = 0; i < std::clamp(n, 0L, 10000L); ++i) {
        char satz[80];
        std::snprintf(satz, sizeof satz, "25.12.26 10:%02ld %03ld 0711%08ld %05ld             \r\n", i % 60,
                      i % 1000, i, i % 100000);
        daten += std::string(satz).substr(0, 62) + "\r\n";
    }
    size_t geschrieben = 0;
    while (geschrieben < daten.size()) {
        const ssize_t w = write(master, daten.data() + geschrieben, daten.size() - geschrieben);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        geschrieben += static_cast<size_t>(w);
    }
    return geschrieben;
}

bool schreibeByte(int master, char b) {
    for (;;) {
        const ssize_t n = write(master, &b, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master, POLLOUT, 0};
            if (poll(&p, 1, 1000) > 0)
                continue;
        }
        return false;
    }
}

// One end of the line: a pseudo-terminal pair, the slave raw at 9600 as an adapter is.
struct Geraet {
    int master = -1;
    int slave = -1;
    std::string name;
    bool da() const { return master >= 0; }
    void schliessen() {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
        master = slave = -1;
        name.clear();
    }
};

bool geraetAnlegen(Geraet& g) {
    char slaveName[256] = {};
    if (openpty(&g.master, &g.slave, slaveName, nullptr, nullptr) != 0)
        return false;
    g.name = slaveName;
    fcntl(g.master, F_SETFD, FD_CLOEXEC);
    fcntl(g.slave, F_SETFD, FD_CLOEXEC);
    fcntl(g.master, F_SETFL, fcntl(g.master, F_GETFL) | O_NONBLOCK);
    termios roh{};
    tcgetattr(g.slave, &roh);
    cfmakeraw(&roh);
    roh.c_cflag |= CLOCAL | CREAD;
    roh.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    cfsetispeed(&roh, B9600);
    cfsetospeed(&roh, B9600);
    tcsetattr(g.slave, TCSANOW, &roh);
    return true;
}

int argumentFehler(const char* text) {
    std::fprintf(stderr, "ostra-tk-anlage: %s (--help zeigt den Aufruf)\n", text);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string programm;
    int port = 1;
    bool ohneGeraet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Hilfe, stdout);
            return 0;
        }
        if ((a == "--programm" || a == "--port") && i + 1 >= argc)
            return argumentFehler("Wert fehlt");
        if (a == "--ohne-geraet") {
            ohneGeraet = true;
        } else if (a == "--programm") {
            programm = argv[++i];
        } else if (a == "--port") {
            const std::string n = argv[++i];
            char* ende = nullptr;
            const long wert = std::strtol(n.c_str(), &ende, 10);
            if (n.empty() || *ende != '\0' || n[0] < '1' || n[0] > '9' || wert < 1 || wert > 255)
                return argumentFehler("--port braucht eine Zahl von 1 bis 255");
            port = static_cast<int>(wert);
        } else {
            return argumentFehler("unbekanntes Argument");
        }
    }
    if (programm.empty())
        return argumentFehler("--programm fehlt");
    while (programm.size() > 1 && programm.back() == '/')
        programm.pop_back();

    Geraet geraet;
    Geraet alt; // the device "umhaengen" left open under no name
    if (!ohneGeraet && !geraetAnlegen(geraet)) {
        std::fprintf(stderr, "ostra-tk-anlage: openpty: %s\n", std::strerror(errno));
        return 1;
    }

    // The entry the module opens (DOSDEVICES/COM1 as a Windows installation spells it), found
    // by the module's own lookup; a new one goes into the folder found.
    const ostra::Pfad eintrag = ostra::comEintrag(ostra::Pfad(QByteArray::fromStdString(programm)), port);
    const std::string ordner = eintrag.ordner().bytes().toStdString();
    const std::string verweis = eintrag.bytes().toStdString();
    // Unplugged, the name dangles as a /dev/serial/by-id link does: into nothing.
    const std::string insLeere = ordner + "/abgezogen-com" + std::to_string(port);
    std::string ziel = ohneGeraet ? insLeere : geraet.name;
    // The customer's mapping, if there is one: it comes back at the end.
    const std::optional<std::string> vorher = verweisLesen(verweis);
    if (!verweisAnlegen(ordner, verweis, ziel))
        return 1;
    if (vorher)
        std::fprintf(stderr, "ostra-tk-anlage: %s führte nach %s; dieser Verweis kommt am Ende zurück\n",
                     verweis.c_str(), vorher->c_str());

    int weck[2];
    if (pipe2(weck, O_CLOEXEC | O_NONBLOCK) != 0) {
        verweisZurueck(ordner, verweis, ziel, vorher);
        return 1;
    }
    weckSchreiben = weck[1];
    struct sigaction sa {};
    sa.sa_handler = beiSignal;
    sigemptyset(&sa.sa_mask);
    // SIGHUP: the terminal it runs in went away (a closed window, a dropped ssh session).
    for (const int nummer : {SIGTERM, SIGINT, SIGHUP})
        sigaction(nummer, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // On a terminal, a hang-up of standard input means the terminal is gone, also where no
    // SIGHUP comes (the companion not its controlling process).
    const bool stdinTerminal = isatty(0) != 0;

    setvbuf(stdout, nullptr, _IOLBF, 0);
    melden(jetzt(), std::string("BEREIT ") + (geraet.da() ? geraet.name : std::string("-")) + " " + verweis);

    Zerleger zerleger;
    std::string eingabe;
    bool stdinOffen = true;
    bool weiter = true;
    while (weiter) {
        const int master = geraet.master; // -1 while unplugged: poll passes it over
        pollfd p[3] = {{master, POLLIN, 0}, {weck[0], POLLIN, 0}, {stdinOffen ? 0 : -1, POLLIN, 0}};
        const int r = poll(p, 3, zerleger.wartet() ? RuheMs : -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) { // quiet: what is left of a line will not be one
            zerleger.ausgeben();
            continue;
        }
        if (p[1].revents != 0)
            break;
        if (master >= 0 && (p[0].revents & POLLIN) != 0) {
            char puffer[4096];
            const ssize_t n = read(master, puffer, sizeof puffer);
            if (n > 0)
                zerleger.aufnehmen(puffer, static_cast<size_t>(n), jetzt());
        }
        if (p[2].revents != 0) {
            char puffer[1024];
            const ssize_t n = read(0, puffer, sizeof puffer);
            if (n <= 0) {
                const bool nochmal = n < 0 && (errno == EINTR || errno == EAGAIN);
                if (stdinTerminal && !nochmal && ((p[2].revents & POLLHUP) != 0 || (n < 0 && errno == EIO)))
                    break;
                stdinOffen = nochmal;
                continue;
            }
            eingabe.append(puffer, static_cast<size_t>(n));
            for (size_t zeilenEnde; weiter && (zeilenEnde = eingabe.find('\n')) != std::string::npos;) {
                std::string befehl = eingabe.substr(0, zeilenEnde);
                eingabe.erase(0, zeilenEnde + 1);
                while (!befehl.empty() && (befehl.back() == '\r' || befehl.back() == ' '))
                    befehl.pop_back();
                while (!befehl.empty() && befehl.front() == ' ')
                    befehl.erase(0, 1);
                if (befehl.empty())
                    continue;
                if ((befehl == "xoff" || befehl == "xon" || befehl == "einstellungen" ||
                     befehl.rfind("saetze ", 0) == 0) &&
                    !geraet.da()) {
                    melden(jetzt(), "FEHLER kein Gerät angeschlossen");
                } else if (befehl == "trennen") {
                    zerleger.ausgeben();
                    // The name goes first, as udev removes it; then the line hangs up.
                    if (verweisAnlegen(ordner, verweis, insLeere))
                        ziel = insLeere;
                    geraet.schliessen();
                    alt.schliessen();
                    melden(jetzt(), "GETRENNT");
                } else if (befehl == "anschliessen" || befehl == "umhaengen") {
                    Geraet neu;
                    if (!geraetAnlegen(neu)) {
                        melden(jetzt(), std::string("FEHLER openpty: ") + std::strerror(errno));
                        continue;
                    }
                    zerleger.ausgeben();
                    if (befehl == "umhaengen") {
                        alt.schliessen();
                        alt = geraet;
                    } else {
                        geraet.schliessen();
                    }
                    geraet = neu;
                    if (verweisAnlegen(ordner, verweis, geraet.name))
                        ziel = geraet.name;
                    melden(jetzt(), "ANGESCHLOSSEN " + geraet.name);
                } else if (befehl == "xoff" || befehl == "xon") {
                    const bool aus = befehl == "xoff";
                    if (schreibeByte(master, aus ? 0x13 : 0x11))
                        melden(jetzt(), aus ? "GESENDET XOFF" : "GESENDET XON");
                    else
                        melden(jetzt(), std::string("FEHLER senden: ") + std::strerror(errno));
                } else if (befehl.rfind("saetze ", 0) == 0) {
                    melden(jetzt(),
                           "GESENDET " + std::to_string(saetzeSenden(master, befehl.substr(7))) + " BYTES");
                } else if (befehl == "einstellungen") {
                    melden(jetzt(), einstellungen(geraet.master, geraet.slave));
                } else if (befehl == "ende") {
                    weiter = false;
                } else {
                    melden(jetzt(), "FEHLER unbekannter Befehl \"" + befehl + "\"");
                }
            }
        }
    }
    zerleger.ausgeben();
    verweisZurueck(ordner, verweis, ziel, vorher);
    melden(jetzt(), "ENDE");
    geraet.schliessen();
    alt.schliessen();
    return 0;
}
