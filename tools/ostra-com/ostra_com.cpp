// ostra-com: lists the serial devices and maps COM ports of the reception module to them.
//
//   ostra-com [--programm DIR] [--wurzel DIR] list
//   ostra-com [--programm DIR] [--wurzel DIR] set comN GERÄT
//   ostra-com [--programm DIR] [--wurzel DIR] set comN rfc2217://HOST:PORT | tcp://HOST:PORT
//   ostra-com [--programm DIR] [--wurzel DIR] remove comN
//   ostra-com status
//
// Options as getopt_long reads them: --programm DIR or --programm=DIR, anywhere before "--",
// which ends them. The system's error texts follow the user's language (LC_MESSAGES alone:
// the character rules that the settings reader uses stay the C locale's).
//
// The module opens COMn as <program dir>/dosdevices/comN, a symbolic link to the device, and
// without that link as /dev/ttyS{N-1}. Which port that is, which device may be one and how the
// settings are read are the module's own rules (the port floor and the foundation), used here
// as they are: ostra-com adds only its listing, its udev rule and its words. dosdevices/ is
// shared by the members of a group, so
// nothing here follows a link in it that another user made, and a new link is made under a
// name of its own and renamed over the old one: the module sees the old link or the new one,
// never none and never half of one.
//
// Exit status (also in the man page): 0 done; 1 a system call failed; 2 wrong use; 3 the
// program directory, the device or the mapping does not exist; 4 not a serial device, or
// dosdevices/comN is not a link; 5 no permission.
//
// A running module picks a new or removed mapping up by itself, within two seconds (it
// watches dosdevices/ and checks the link it holds), so nothing is to be done after set.
#include "ausgabe.h"
#include "geraete.h"
#include "netz.h"
#include "status.h"

#include "foundation/dateisystem_posix.h"
#include "foundation/ini.h"
#include "foundation/listenfeld.h"
#include "foundation/pfad.h"
#include "foundation/posix.h"
#include "kontext/version.h"
#include "port/com_funktionen.h"
#include "port/netzziel.h"

#include <fcntl.h>
#include <getopt.h>
#include <grp.h>
#include <libintl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ostra::com;
using ostra::Deskriptor;
using ostra::ohneUnterbrechung;

namespace {

enum Status { Erledigt = 0, Systemfehler = 1, Aufruf = 2, Fehlt = 3, KeinSerielles = 4, KeinRecht = 5 };

constexpr const char* kProgramm = "/opt/ostra-empfang";

struct Lauf {
    std::string programm = kProgramm;
    Wurzel wurzel;
    ostra::Pfad programmPfad() const { return ostra::Pfad(QByteArray::fromStdString(programm)); }
};

// A path as a person reads it, the module's way.
std::string zeigen(const ostra::Pfad& pfad) {
    return pfad.anzeige().toStdString();
}

// The port number of a name in dosdevices/ ("com2", "COM2"), as the module reads names.
std::optional<int> portNummer(const std::string& name) {
    return ostra::ComFunktionen::portNummer(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

// dosdevices/ as the installation spells it (DOSDEVICES/), as the module finds it.
std::string dosdevicesName(const Lauf& lauf) {
    return ostra::namenFinden(lauf.programmPfad(), "dosdevices").name().toStdString();
}

// <program dir>/dosdevices as the installation spells it, for the texts.
std::string dosdevicesText(const Lauf& lauf) {
    return lauf.programm + "/" + dosdevicesName(lauf);
}

// The entry of COMn in dosdevices/: the one the module opens where there is one (COM2 of a
// Windows installation), else comN, the name a new one gets; by the module's own lookup.
std::string eintragName(const Lauf& lauf, int port) {
    return ostra::comEintrag(lauf.programmPfad(), port).name().toStdString();
}

int melden(int status, const std::string& text) {
    std::cerr << "ostra-com: " << text << '\n';
    return status;
}

std::string fehlerText(int nummer) {
    return std::strerror(nummer);
}

// Opens `name` below `oben` as a directory. A symbolic link is followed only when root or this
// user owns it: dosdevices/ and kunde/ are the package's links to /var/opt, nobody else's.
Deskriptor vertrautesVerzeichnis(int oben, const std::string& name, const std::string& zeigen,
                                 std::string& fehler) {
    struct stat l {};
    if (::fstatat(oben, name.c_str(), &l, AT_SYMLINK_NOFOLLOW) != 0) {
        fehler = zeigen + ": " + fehlerText(errno);
        return Deskriptor();
    }
    if (S_ISLNK(l.st_mode) && l.st_uid != 0 && l.st_uid != ::geteuid()) {
        const passwd* wer = ::getpwuid(l.st_uid);
        fehler = zeigen + " ist ein Verweis von " + (wer ? wer->pw_name : std::to_string(l.st_uid)) +
                 ": ihm wird nicht gefolgt";
        return Deskriptor();
    }
    Deskriptor d(
        ohneUnterbrechung([&] { return ::openat(oben, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!d)
        fehler = zeigen + ": " + fehlerText(errno);
    return d;
}

// A shared folder made here gets the rules of the installation's shared folders: the group
// and mode of kunde/ beside it where that is a folder (root:ostra 2775 as the package made it,
// or what the administrator set), else the group ostra and 2775: setgid, so that the links
// in it keep the group, and writable for the group's members.
void gemeinsamerOrdner(int programm, int neu) {
    struct stat vorbild {};
    gid_t gruppe = static_cast<gid_t>(-1);
    mode_t modus = 02775;
    if (::fstatat(programm, "kunde", &vorbild, 0) == 0 && S_ISDIR(vorbild.st_mode)) {
        gruppe = vorbild.st_gid;
        modus = vorbild.st_mode & 07777;
    } else if (const group* ostra = ::getgrnam("ostra")) {
        gruppe = ostra->gr_gid;
    }
    // Changing the group is allowed to root and to a member of it; otherwise the user's stays,
    // and so does the mode that goes with it: a group-writable folder of the user's own group
    // would hand the ports to whoever shares it.
    const bool gegeben =
        gruppe == static_cast<gid_t>(-1) || ::fchown(neu, static_cast<uid_t>(-1), gruppe) == 0;
    if (::fchmod(neu, gegeben ? modus : 0755) != 0)
        std::cerr << "ostra-com: Rechte von dosdevices/: " << fehlerText(errno) << '\n';
}

// dosdevices/ of the program directory; with `anlegen`, one that is not there yet is made.
Deskriptor dosdevices(const Lauf& lauf, std::string& fehler, bool anlegen = false) {
    Deskriptor programm(
        ohneUnterbrechung([&] { return ::open(lauf.programm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!programm) {
        fehler = "Programmverzeichnis " + lauf.programm + ": " + fehlerText(errno);
        return Deskriptor();
    }
    const std::string name = dosdevicesName(lauf);
    struct stat l {};
    if (anlegen && ::fstatat(programm.fd(), name.c_str(), &l, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        if (::mkdirat(programm.fd(), name.c_str(), 0700) != 0) {
            fehler = lauf.programm + "/" + name + " anlegen: " + fehlerText(errno);
            return Deskriptor();
        }
        Deskriptor neu(ohneUnterbrechung([&] {
            return ::openat(programm.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!neu) {
            fehler = lauf.programm + "/" + name + ": " + fehlerText(errno);
            return Deskriptor();
        }
        gemeinsamerOrdner(programm.fd(), neu.fd());
        std::cout << "Angelegt: " << lauf.programm << "/" << name << '\n';
        return neu;
    }
    return vertrautesVerzeichnis(programm.fd(), name, lauf.programm + "/" + name, fehler);
}

// --- the module's settings: which COM port it opens ---------------------------------------

// [SERIELL] ComDaten of kunde.ini, read by the module's own reader: KUNDE/KUNDE.INI in any
// case, Windows-1252, names in any case, blanks and one pair of quotes as the module takes
// them; the module's default where there is none. `quelle` names the file found.
QString comDaten(const Lauf& lauf, std::string& quelle) {
    using namespace ostra::comdaten;
    ostra::PosixDateisystem dateien;
    const ostra::Pfad kunde = dateien.finden(lauf.programmPfad(), "kunde/");
    quelle = zeigen(dateien.finden(kunde, QByteArray(Datei) + ".ini"));
    const auto lies = [&](const char* vorgabe) {
        return ostra::INI_ReadWrite(dateien, kunde, 1, QString::fromLatin1(Sektion),
                                    QString::fromLatin1(Schluessel), QString::fromLatin1(vorgabe),
                                    QString::fromLatin1(Datei));
    };
    const QString wert = lies(Vorgabe);
    // The default reads back as itself: whether the key is there is asked with another one.
    if (wert == QLatin1String(Vorgabe) && lies("-") == QLatin1String("-"))
        quelle += " (ohne ComDaten: Vorgabe)";
    return wert;
}

// --- what a mapping resolves to -------------------------------------------------------------

struct Zuordnung {
    std::string eintrag; // the name in dosdevices/
    int port = 0;
    bool verweis = false;
    std::string ziel; // the link's text
    Pruefung pruefung;
    std::string echt;        // the device it ends at, as on the real machine
    std::string ort;         // where this machine finds the link's target (below the root)
    ostra::ComServer server; // a link that names a server, by the module's rule
};

std::string echterPfad(const Wurzel& w, const std::string& pfad) {
    std::error_code f;
    const fs::path echt = fs::canonical(w(pfad), f);
    if (f)
        return {};
    const std::string text = echt.string();
    return (!w.vor.empty() && text.rfind(w.vor + "/", 0) == 0) ? text.substr(w.vor.size()) : text;
}

std::vector<Zuordnung> zuordnungen(const Lauf& lauf, int verzeichnis) {
    std::vector<Zuordnung> liste;
    Deskriptor kopie(::dup(verzeichnis));
    ostra::Verzeichnisstrom strom = ostra::Verzeichnisstrom::aus(std::move(kopie));
    while (const dirent* e = strom.naechster()) {
        const std::string name = e->d_name;
        const auto port = portNummer(name);
        if (!port)
            continue;
        Zuordnung z;
        z.eintrag = name;
        z.port = *port;
        struct stat l {};
        if (::fstatat(verzeichnis, name.c_str(), &l, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        z.verweis = S_ISLNK(l.st_mode);
        if (z.verweis) {
            char puffer[4096];
            const ssize_t n = ::readlinkat(verzeichnis, name.c_str(), puffer, sizeof puffer - 1);
            if (n >= 0)
                z.ziel.assign(puffer, static_cast<std::size_t>(n));
            z.server =
                ostra::comServer(lauf.programmPfad() / QByteArray::fromStdString(dosdevicesName(lauf)) /
                                 QByteArray::fromStdString(name));
            if (z.server.server) {
                liste.push_back(z);
                continue;
            }
            // A relative link is read from the folder it stands in (DOSDEVICES/ as the
            // installation spells it), which has no place below the root.
            const std::string pfad = z.ziel.rfind('/', 0) == 0
                                         ? z.ziel
                                         : lauf.programm + "/" + dosdevicesName(lauf) + "/" + z.ziel;
            const Wurzel w = z.ziel.rfind('/', 0) == 0 ? lauf.wurzel : Wurzel{};
            z.pruefung = pruefen(w, pfad);
            z.ort = w(pfad);
            z.echt = echterPfad(w, pfad);
        }
        liste.push_back(z);
    }
    std::sort(liste.begin(), liste.end(), [](const Zuordnung& a, const Zuordnung& b) {
        return a.port != b.port ? a.port < b.port : a.eintrag < b.eintrag;
    });
    return liste;
}

// What a path is, in the module's words where the module refuses it.
std::string artText(const Pruefung& p) {
    if (p.fehlt())
        return "fehlt (" + fehlerText(p.befund.fehler) + ")";
    if (!p.oeffnet())
        return p.befund.grund.toStdString();
    if (p.ohneUart)
        return "serieller Anschluss ohne UART";
    return p.pty ? "Pseudo-Terminal" : "seriell";
}

std::string usbText(const Geraet& g) {
    if (!g.istUsb())
        return {};
    std::string text = ", USB " + g.vendorId + ":" + g.productId;
    for (const std::string* teil : {&g.hersteller, &g.produkt})
        if (!teil->empty())
            text += " " + *teil;
    if (!g.seriennummer.empty())
        text += ", Seriennummer " + g.seriennummer;
    return text;
}

// --- list -------------------------------------------------------------------------------------

int auflisten(const Lauf& lauf) {
    const Wurzel& w = lauf.wurzel;
    std::string fehler;
    Deskriptor verzeichnis = dosdevices(lauf, fehler);
    const std::vector<Zuordnung> zu =
        verzeichnis ? zuordnungen(lauf, verzeichnis.fd()) : std::vector<Zuordnung>{};

    std::cout << "Serielle Geräte:\n";
    const std::vector<Geraet> geraete = alleGeraete(w);
    if (geraete.empty())
        std::cout << "  keine gefunden\n";
    for (const Geraet& g : geraete) {
        std::cout << "  " << g.knoten << "  (" << (g.treiber.empty() ? "?" : g.treiber) << usbText(g)
                  << ")\n";
        for (const auto& n : g.nachId)
            std::cout << "    by-id:      " << n << '\n';
        for (const auto& n : g.nachPfad)
            std::cout << "    by-path:    " << n << '\n';
        std::cout << "    Zugriff:    " << zugriff(w(g.knoten)).text << '\n';
        const auto wer = inhaber(w(g.knoten));
        std::cout << "    belegt:     ";
        if (wer.empty())
            std::cout << "nein";
        for (std::size_t i = 0; i < wer.size(); ++i)
            std::cout << (i ? "; " : "") << wer[i];
        std::cout << '\n';
        for (const Zuordnung& z : zu)
            if (z.verweis && z.pruefung.oeffnet() && z.pruefung.nummer() == g.nummer)
                std::cout << "    zugeordnet: COM" << z.port << '\n';
    }

    std::cout << "\nZuordnungen in " << lauf.programm << "/" << dosdevicesName(lauf) << ":\n";
    if (!verzeichnis)
        std::cout << "  " << fehler << '\n';
    else if (zu.empty())
        std::cout << "  keine (COMn ist dann /dev/ttyS{n-1})\n";
    for (const Zuordnung& z : zu) {
        const std::string com = "COM" + std::to_string(z.port);
        // Several spellings side by side: the module opens one of them, as it finds names.
        const std::string genommen = ostra::comPfad(lauf.programmPfad(), z.port).name().toStdString();
        if (z.eintrag != genommen) {
            std::cout << "  " << z.eintrag << ": wird nicht verwendet, das Modul öffnet " << genommen << "\n";
            continue;
        }
        if (!z.verweis) {
            std::cout << "  " << com << ": " << dosdevicesName(lauf) << "/" << z.eintrag
                      << " ist kein Verweis\n";
            continue;
        }
        if (z.server.server) {
            // Whether a connection can be made now; never to a server that is held.
            std::cout << "  " << com << " -> " << z.ziel << "  "
                      << (!z.server.ziel ? z.server.fehler.text.toStdString()
                                         : std::string(z.server.ziel->art == ostra::Netzziel::Art::Rfc2217
                                                           ? "Server (RFC 2217), "
                                                           : "TCP-Port, ") +
                                               serverZustand(*z.server.ziel))
                      << '\n';
            continue;
        }
        std::cout << "  " << com << " -> " << z.ziel;
        if (!z.echt.empty() && z.echt != z.ziel)
            std::cout << " = " << z.echt;
        std::cout << "  " << artText(z.pruefung);
        if (z.pruefung.oeffnet()) {
            const Zugriff a = zugriff(z.ort);
            std::cout << ", Zugriff " << a.text;
            const auto wer = inhaber(z.ort);
            for (std::size_t i = 0; i < wer.size(); ++i)
                std::cout << (i ? "; " : ", belegt von ") << wer[i];
        }
        std::cout << '\n';
    }

    // The port the module opens, found as the module finds it.
    std::string quelle;
    const QString daten = comDaten(lauf, quelle);
    const QString feld = ostra::ListenFeld(1, daten);
    std::cout << "\nDas Modul öffnet laut " << quelle << " (ComDaten=" << daten.toStdString() << "): ";
    const auto port = ostra::ComFunktionen::portNummer(QStringLiteral("com") + feld);
    if (!port) {
        std::cout << "„COM" << feld.toStdString() << "“, keinen gültigen Anschluss (nur COM1 bis COM255)\n";
    } else {
        const ostra::Pfad pfad = ostra::comPfad(lauf.programmPfad(), *port);
        bool gefunden = false;
        for (const Zuordnung& z : zu)
            if (verzeichnis && z.eintrag == eintragName(lauf, *port) &&
                pfad.name().toStdString() == z.eintrag) {
                gefunden = true;
                std::cout << "COM" << *port << " = " << zeigen(pfad) << " -> "
                          << (!z.verweis        ? "kein Verweis"
                              : z.server.server ? z.ziel
                              : z.echt.empty()  ? z.ziel + ", " + artText(z.pruefung)
                                                : z.echt)
                          << '\n';
            }
        if (!gefunden)
            std::cout << "COM" << *port << " = " << zeigen(pfad) << " (kein Verweis in "
                      << dosdevicesName(lauf) << ")\n";
    }
    if (modemManagerDa(w))
        std::cout
            << "\nModemManager ist installiert: `ostra-com set` als root schreibt für einen USB-Adapter "
               "eine\n"
               "udev-Regel (/etc/udev/rules.d/70-ostra-empfang-comN.rules), damit er nicht geprüft wird.\n";
    return Erledigt;
}

// --- set and remove ---------------------------------------------------------------------------

// Writes `text` as the file `name` in `verzeichnis`: under a new name of its own, then renamed.
int dateiLegen(int verzeichnis, const std::string& name, const std::string& text, std::string& fehler) {
    for (int versuch = 0; versuch < 100; ++versuch) {
        const std::string neu =
            "." + name + ".ostra-com." + std::to_string(::getpid()) + "." + std::to_string(versuch);
        Deskriptor d(ohneUnterbrechung([&] {
            return ::openat(verzeichnis, neu.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0644);
        }));
        if (!d && errno == EEXIST)
            continue;
        if (!d) {
            fehler = fehlerText(errno);
            return errno == EACCES || errno == EPERM ? KeinRecht : Systemfehler;
        }
        const bool geschrieben = ohneUnterbrechung([&] {
                                     return ::write(d.fd(), text.data(), text.size());
                                 }) == static_cast<ssize_t>(text.size()) &&
                                 ::fsync(d.fd()) == 0;
        const int nummer = errno;
        if (d.schliessen() != 0 || !geschrieben ||
            ::renameat(verzeichnis, neu.c_str(), verzeichnis, name.c_str()) != 0) {
            fehler = fehlerText(geschrieben ? errno : nummer);
            ::unlinkat(verzeichnis, neu.c_str(), 0);
            return Systemfehler;
        }
        return Erledigt;
    }
    fehler = fehlerText(EEXIST);
    return Systemfehler;
}

void modemManagerRegel(const Lauf& lauf, const Geraet& g, int port) {
    if (!modemManagerDa(lauf.wurzel) || !g.istUsb())
        return;
    const std::string regel = udevRegel(g, port);
    const std::string datei = udevRegelDatei(port);
    if (::geteuid() != 0) {
        std::cout << "ModemManager ist installiert und könnte den Adapter mit AT-Befehlen prüfen. Als root\n"
                     "schreibt `sudo ostra-com set com"
                  << port << " " << g.knoten << "` dazu die udev-Regel " << datei << ":\n";
        std::cout << regel;
        return;
    }
    const std::string ordner = lauf.wurzel(fs::path(datei).parent_path().string());
    Deskriptor d(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string fehler;
    if (!d || dateiLegen(d.fd(), fs::path(datei).filename().string(), regel, fehler) != Erledigt) {
        std::cout << "Warnung: die udev-Regel " << datei
                  << " für ModemManager ließ sich nicht schreiben: " << (d ? fehler : fehlerText(errno))
                  << '\n';
        return;
    }
    std::cout << "ModemManager lässt COM" << port << " in Ruhe: udev-Regel " << datei
              << " (wirkt ab dem nächsten Einstecken; sofort: udevadm trigger --action=change "
              << (g.sysPfad.empty() ? "/sys/class/tty/" + g.name : g.sysPfad) << ")\n";
}

// Makes dosdevices/comN (made when missing) a link to `ziel`: under a name of its own, then
// renamed over the old link, which `altesZiel` gets. Never writes through an entry that is no
// link.
int verweisLegen(const Lauf& lauf, int port, const std::string& ziel, std::string& altesZiel,
                 Deskriptor& verzeichnis) {
    std::string fehler;
    verzeichnis = dosdevices(lauf, fehler, true);
    if (!verzeichnis)
        return melden(errno == EACCES || errno == EPERM || errno == EROFS ? KeinRecht : Systemfehler, fehler);
    const std::string name = eintragName(lauf, port);
    struct stat alt {};
    if (::fstatat(verzeichnis.fd(), name.c_str(), &alt, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(alt.st_mode))
            return melden(KeinSerielles,
                          dosdevicesText(lauf) + "/" + name + " ist kein Verweis: nicht ersetzt");
        char puffer[4096];
        const ssize_t n = ::readlinkat(verzeichnis.fd(), name.c_str(), puffer, sizeof puffer - 1);
        if (n >= 0)
            altesZiel.assign(puffer, static_cast<std::size_t>(n));
    }

    // symlinkat never replaces an entry: the new link goes in under a name that is ours alone.
    std::string neu;
    for (int versuch = 0; versuch < 100 && neu.empty(); ++versuch) {
        const std::string kandidat =
            "." + name + ".ostra-com." + std::to_string(::getpid()) + "." + std::to_string(versuch);
        if (::symlinkat(ziel.c_str(), verzeichnis.fd(), kandidat.c_str()) == 0)
            neu = kandidat;
        else if (errno != EEXIST)
            break;
    }
    if (neu.empty()) {
        const int nummer = errno;
        if (nummer == EACCES || nummer == EPERM || nummer == EROFS)
            return melden(
                KeinRecht, dosdevicesText(lauf) + ": " + fehlerText(nummer) +
                               " (Schreibrecht haben root und die Gruppe ostra: sudo adduser " +
                               [] {
                                   const passwd* ich = ::getpwuid(::getuid());
                                   return std::string(ich ? ich->pw_name : "BENUTZER");
                               }() +
                               " ostra, dann neu anmelden)");
        return melden(Systemfehler, dosdevicesText(lauf) + ": " + fehlerText(nummer));
    }
    if (::renameat(verzeichnis.fd(), neu.c_str(), verzeichnis.fd(), name.c_str()) != 0) {
        const int nummer = errno;
        ::unlinkat(verzeichnis.fd(), neu.c_str(), 0);
        return melden(Systemfehler, dosdevicesText(lauf) + "/" + name + ": " + fehlerText(nummer));
    }
    ::fsync(verzeichnis.fd());

    return Erledigt;
}

// COMn on a serial device server or a TCP port: the form is checked, not whether the server
// answers (ostra-com list says that).
int serverZuordnen(const Lauf& lauf, int port, const std::string& text) {
    const auto ziel = ostra::netzzielLesen(QByteArray::fromStdString(text));
    if (!ziel)
        return melden(Aufruf, "„" + text +
                                  "“ ist kein Server in der Form rfc2217://HOST:PORT oder tcp://HOST:PORT "
                                  "(HOST ein Name, eine IPv4-Adresse oder eine IPv6-Adresse in [ ])");
    std::string altesZiel;
    Deskriptor verzeichnis;
    const std::string neu = ziel->text().toStdString();
    if (const int status = verweisLegen(lauf, port, neu, altesZiel, verzeichnis); status != Erledigt)
        return status;
    std::cout << "COM" << port << " -> " << neu << "  ("
              << (ziel->art == ostra::Netzziel::Art::Rfc2217
                      ? "serieller Geräteserver, RFC 2217: das Modul stellt die Leitung ein"
                      : "TCP-Port: die Leitung stellt der Server ein")
              << ")\n";
    if (!altesZiel.empty() && altesZiel != neu)
        std::cout << "Vorher: COM" << port << " -> " << altesZiel << '\n';
    std::cout << "Ob der Server erreichbar ist, zeigt ostra-com list.\n"
                 "Ein laufendes Modul nimmt die neue Zuordnung innerhalb von zwei Sekunden von selbst auf.\n";
    return Erledigt;
}

int zuordnen(const Lauf& lauf, const std::string& comName, std::string geraet) {
    const auto port = portNummer(comName);
    if (!port)
        return melden(Aufruf, "„" + comName + "“ ist kein Anschluss (com1 bis com255)");
    if (geraet.empty())
        return melden(Aufruf, "set: das Gerät ist leer (ostra-com set comN GERÄT)");
    if (ostra::siehtNachNetzzielAus(QByteArray::fromStdString(geraet)))
        return serverZuordnen(lauf, *port, geraet);
    if (geraet[0] != '/')
        geraet = "/dev/" + geraet;
    const Wurzel& w = lauf.wurzel;

    // The module's rule decides, with the module's words; a ttyS without a UART is refused
    // here on top, since nothing would ever answer on it.
    const Pruefung p = pruefen(w, geraet);
    if (p.fehlt())
        return melden(Fehlt, geraet + ": " + fehlerText(p.befund.fehler));
    if (!p.oeffnet())
        return melden(KeinSerielles, geraet + ": " + p.befund.grund.toStdString() + ": nicht zugeordnet");
    if (p.ohneUart)
        return melden(KeinSerielles, geraet + ": an diesem Anschluss antwortet kein UART: nicht zugeordnet");
    Geraet g = geraetZu(w, p.nummer(), echterPfad(w, geraet));

    // The by-id name stays the same when the adapter is plugged in again, wherever it goes.
    std::string ziel = geraet;
    if (geraet.rfind("/dev/serial/by-id/", 0) != 0 && !g.nachId.empty()) {
        ziel = g.nachId.front();
        std::cout << "Verwende den beständigen Namen " << ziel << " statt " << geraet
                  << ": er bleibt gleich, wenn der Adapter neu eingesteckt wird.\n";
    } else if (g.nachId.empty() && g.istUsb()) {
        std::cout << "Hinweis: " << geraet << " hat keinen Namen in /dev/serial/by-id; "
                  << "nach dem Neu-Einstecken kann der Adapter einen anderen Namen haben.\n";
    }

    std::string altesZiel;
    Deskriptor verzeichnis;
    if (const int status = verweisLegen(lauf, *port, ziel, altesZiel, verzeichnis); status != Erledigt)
        return status;
    const std::string name = eintragName(lauf, *port);

    std::cout << "COM" << *port << " -> " << ziel;
    if (g.knoten != ziel)
        std::cout << " = " << g.knoten;
    std::cout << "  (" << (g.treiber.empty() ? "?" : g.treiber) << usbText(g) << ")\n";
    if (!altesZiel.empty() && altesZiel != ziel)
        std::cout << "Vorher: COM" << *port << " -> " << altesZiel << '\n';
    std::cout << "Zugriff: " << zugriff(w(ziel)).text << '\n';
    // An entry in other case is a leftover: the module never opens it.
    Deskriptor kopie(::dup(verzeichnis.fd()));
    ostra::Verzeichnisstrom strom = ostra::Verzeichnisstrom::aus(std::move(kopie));
    while (const dirent* e = strom.naechster())
        if (e->d_name != name && portNummer(e->d_name) == port)
            std::cout << "Hinweis: " << dosdevicesName(lauf) << "/" << e->d_name
                      << " wird vom Modul nicht verwendet, nur " << name << ".\n";
    const auto wer = inhaber(w(ziel));
    if (!wer.empty())
        std::cout << "Das Gerät ist belegt von " << wer.front() << ".\n";
    std::cout << "Ein laufendes Modul nimmt die neue Zuordnung innerhalb von zwei Sekunden von selbst auf.\n";
    modemManagerRegel(lauf, g, *port);
    return Erledigt;
}

int entfernen(const Lauf& lauf, const std::string& comName) {
    const auto port = portNummer(comName);
    if (!port)
        return melden(Aufruf, "„" + comName + "“ ist kein Anschluss (com1 bis com255)");
    std::string fehler;
    Deskriptor verzeichnis = dosdevices(lauf, fehler);
    if (!verzeichnis)
        return melden(errno == EACCES ? KeinRecht : Systemfehler, fehler);
    const std::string name = eintragName(lauf, *port);
    struct stat l {};
    if (::fstatat(verzeichnis.fd(), name.c_str(), &l, AT_SYMLINK_NOFOLLOW) != 0)
        return melden(Fehlt, "COM" + std::to_string(*port) + " ist nicht zugeordnet (" +
                                 dosdevicesText(lauf) + "/" + name + ": " + fehlerText(errno) + ")");
    if (!S_ISLNK(l.st_mode))
        return melden(KeinSerielles, dosdevicesText(lauf) + "/" + name + " ist kein Verweis: nicht entfernt");
    if (::unlinkat(verzeichnis.fd(), name.c_str(), 0) != 0) {
        const int nummer = errno;
        return melden(nummer == EACCES || nummer == EPERM || nummer == EROFS ? KeinRecht : Systemfehler,
                      dosdevicesText(lauf) + "/" + name + ": " + fehlerText(nummer));
    }
    ::fsync(verzeichnis.fd());
    std::cout << "COM" << *port << " ist nicht mehr zugeordnet und ist jetzt /dev/ttyS" << (*port - 1)
              << ".\nEin laufendes Modul nimmt das innerhalb von zwei Sekunden von selbst auf.\n";

    const std::string regel = lauf.wurzel(udevRegelDatei(*port));
    struct stat r {};
    if (::lstat(regel.c_str(), &r) == 0) {
        if (::geteuid() == 0 && ::unlink(regel.c_str()) == 0)
            std::cout << "udev-Regel " << udevRegelDatei(*port) << " entfernt.\n";
        else
            std::cout << "Die udev-Regel für ModemManager bleibt; als root entfernen: sudo rm "
                      << udevRegelDatei(*port) << '\n';
    }
    return Erledigt;
}

void hilfe() {
    std::cout << "Aufruf: ostra-com [--programm VERZ] [--wurzel VERZ] list\n"
                 "       ostra-com [--programm VERZ] [--wurzel VERZ] set comN GERÄT\n"
                 "       ostra-com [--programm VERZ] [--wurzel VERZ] set comN rfc2217://HOST:PORT\n"
                 "       ostra-com [--programm VERZ] [--wurzel VERZ] remove comN\n"
                 "       ostra-com status\n"
                 "\n"
                 "Ordnet die COM-Anschlüsse des Ostra Empfangsmoduls seriellen Geräten zu.\n"
                 "COMn ist VERZ/dosdevices/comN (ein Verweis auf das Gerät), ohne ihn /dev/ttyS{n-1}.\n"
                 "\n"
                 "  list             serielle Geräte mit by-id/by-path-Namen, Treiber, USB-Daten,\n"
                 "                   Zugriff und Belegung; die Zuordnungen; der COM-Anschluss des Moduls\n"
                 "  set comN GERÄT   ordnet COMn dem Gerät zu (bevorzugt den /dev/serial/by-id-Namen)\n"
                 "  set comN rfc2217://HOST:PORT\n"
                 "                   COMn auf einem seriellen Geräteserver (RFC 2217, etwa ser2net);\n"
                 "                   tcp://HOST:PORT für einen TCP-Port ohne Leitungseinstellung\n"
                 "  remove comN      hebt die Zuordnung auf\n"
                 "  status           was jedes laufende Modul dieses Benutzers sagt (root: aller\n"
                 "                   Benutzer): Programmverzeichnis, Anschluss, Zustand, seit wann\n"
                 "  --programm VERZ  Programmverzeichnis (Vorgabe "
              << kProgramm
              << "; auch --programm=VERZ)\n"
                 "  --wurzel VERZ    /dev, /sys, /etc und /run unter VERZ lesen und schreiben (für Tests)\n"
                 "  --help, --version\n"
                 "  --               beendet die Optionen\n"
                 "\n"
                 "Fehlt dosdevices/, legt set es an. Ein laufendes Modul nimmt eine neue Zuordnung\n"
                 "innerhalb von zwei Sekunden von selbst auf.\n"
                 "\n"
                 "Rückgabewert: 0 erledigt, 1 Systemfehler, 2 falscher Aufruf, 3 Programmverzeichnis,\n"
                 "Gerät oder Zuordnung fehlt, 4 kein serielles Gerät oder kein Verweis, 5 keine\n"
                 "Berechtigung.\n"
                 "Mehr in man ostra-com.\n";
}

} // namespace

// What a command needs, for the text of a wrong call.
struct Befehl {
    const char* name;
    std::size_t argumente;
    const char* aufruf;
    const char* fehlt; // what is missing when arguments are short
};
constexpr Befehl kBefehle[] = {
    {"list", 0, "ostra-com list", ""},
    {"set", 2, "ostra-com set comN GERÄT", "kein Anschluss und kein Gerät angegeben"},
    {"remove", 1, "ostra-com remove comN", "kein Anschluss angegeben"},
    {"status", 0, "ostra-com status", ""},
    {"help", 0, "ostra-com help", ""},
};

// The program directory is there and is a directory: else 3 (5 where it may not be read).
int programmPruefen(const Lauf& lauf) {
    struct stat s {};
    if (::stat(lauf.programm.c_str(), &s) != 0) {
        const int nummer = errno;
        return melden(nummer == EACCES ? KeinRecht : Fehlt,
                      "Programmverzeichnis " + lauf.programm + ": " + fehlerText(nummer));
    }
    if (!S_ISDIR(s.st_mode))
        return melden(Fehlt, "Programmverzeichnis " + lauf.programm + ": " + fehlerText(ENOTDIR));
    return Erledigt;
}

int main(int argc, char** argv) {
    // The system's texts in the user's language; only those (see the head of this file).
    std::setlocale(LC_MESSAGES, "");
    // They go out as UTF-8, as every text of ostra-com does, whatever LC_CTYPE says.
    ::bind_textdomain_codeset("libc", "UTF-8");
    // Every line goes out through one filter: nothing planted reaches the terminal as a control
    // sequence (ausgabe.h).
    ostra::com::Entschaerfer aus(std::cout);
    ostra::com::Entschaerfer fehler(std::cerr);

    Lauf lauf;
    enum { Programm = 1000, Wurzel, Version };
    const option optionen[] = {{"programm", required_argument, nullptr, Programm},
                               {"wurzel", required_argument, nullptr, Wurzel},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, Version},
                               {nullptr, 0, nullptr, 0}};
    ::opterr = 0; // getopt's own messages are English: ostra-com says it itself
    for (;;) {
        const int alt = ::optind;
        const int o = ::getopt_long(argc, argv, ":h", optionen, nullptr);
        if (o == -1)
            break;
        const std::string genannt = alt < argc ? argv[alt] : "";
        switch (o) {
        case 'h':
            hilfe();
            return Erledigt;
        case Version:
            std::cout << "ostra-com " << ostra::ProgrammVersionText << '\n';
            return Erledigt;
        case Programm:
        case Wurzel: {
            std::string wert = ::optarg ? ::optarg : "";
            const char* name = o == Programm ? "--programm" : "--wurzel";
            if (wert.empty())
                return melden(Aufruf, std::string(name) + " braucht ein Verzeichnis");
            while (wert.size() > 1 && wert.back() == '/')
                wert.pop_back();
            if (o == Programm) {
                lauf.programm = wert;
            } else {
                std::error_code f;
                const fs::path absolut = fs::absolute(wert, f);
                lauf.wurzel.vor = absolut.string() == "/" ? "" : absolut.string();
            }
            break;
        }
        case ':':
            return melden(Aufruf, genannt.substr(0, genannt.find('=')) + " braucht ein Verzeichnis");
        default:
            return melden(Aufruf, "unbekannte Option " + genannt.substr(0, genannt.find('=')) +
                                      " (ostra-com --help)");
        }
    }
    std::vector<std::string> rest(argv + ::optind, argv + argc);
    if (rest.empty())
        return melden(Aufruf, "was tun? list, set comN GERÄT, remove comN oder status (ostra-com --help)");
    const std::string& befehl = rest[0];
    const Befehl* b = nullptr;
    for (const Befehl& k : kBefehle)
        if (befehl == k.name)
            b = &k;
    if (!b)
        return melden(Aufruf, "unbekannter Befehl „" + befehl +
                                  "“: list, set, remove oder status (ostra-com --help)");
    const std::size_t da = rest.size() - 1;
    if (da > b->argumente)
        return melden(Aufruf, befehl + ": zu viele Argumente ab „" + rest[b->argumente + 1] + "“ (" +
                                  b->aufruf + ")");
    if (da < b->argumente)
        return melden(Aufruf,
                      befehl + ": " + (da == 0 ? b->fehlt : "kein Gerät angegeben") + " (" + b->aufruf + ")");
    if (befehl == "help") {
        hilfe();
        return Erledigt;
    }
    // The running modules say it themselves: no program directory is read.
    if (befehl == "status")
        return statusZeigen(std::cout);
    if (const int status = programmPruefen(lauf); status != Erledigt)
        return status;
    if (befehl == "list")
        return auflisten(lauf);
    if (befehl == "set")
        return zuordnen(lauf, rest[1], rest[2]);
    return entfernen(lauf, rest[1]);
}
