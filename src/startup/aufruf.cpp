#include "startup/aufruf.h"

#include "kontext/version.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ostra {
namespace {

// The directory of the executable, as the module takes its program directory.
std::string programmVerzeichnis() {
    std::error_code fehler;
    const auto pfad = std::filesystem::read_symlink("/proc/self/exe", fehler);
    return fehler ? std::string("(das Verzeichnis des Programms)") : pfad.parent_path().string();
}

void hilfe() {
    std::printf(
        "Aufruf: ostra-empfang [--help | --version]\n"
        "\n"
        "Ostra Empfangsmodul %s: hält die serielle Verbindung zur Telefonanlage für die\n"
        "Kolmar-Gebührenerfassung. Ohne Argument startet das Modul mit seinem Fenster; andere\n"
        "Argumente (die von Qt, etwa -platform xcb) gehen wie bisher an Qt.\n"
        "\n"
        "Programmverzeichnis: %s\n"
        "  kunde/ostra_empf.ini      Anzeige und Optionen ([ANZEIGE], [OPTIONEN]), Fensterposition\n"
        "  kunde/kunde.ini           Schnittstelle und Datensatz ([SERIELL] ComDaten=|1|9600|n,8,1|)\n"
        "  kunde/empfang/debug.geb   Debug-Protokoll (mit Debug=-1 in [ANZEIGE])\n"
        "  kunde/firmen/filter01.dat bis filter20.dat   Teilnehmer-Filterlisten\n"
        "  dosdevices/comN           Verweis auf das serielle Gerät für COMn\n"
        "Die Einstellungsdateien sind Windows-1252-Text mit CR LF, wie unter Windows.\n"
        "\n"
        "Der Anschluss: das erste Feld von ComDaten ist die Nummer n (1 bis 255). COMn ist\n"
        "dosdevices/comN im Programmverzeichnis, ein symbolischer Verweis auf das Gerät (am besten\n"
        "sein Name in /dev/serial/by-id), und ohne diesen Verweis /dev/ttyS{n-1}.\n"
        "  ostra-com list                    serielle Geräte und Zuordnungen anzeigen\n"
        "  ostra-com set com1 /dev/ttyUSB0   COM1 zuordnen (Schreibrecht: Gruppe ostra)\n"
        "Das Gerät öffnen dürfen root und die Mitglieder der Gruppe dialout.\n"
        "\n"
        "  --help      diese Hilfe\n"
        "  --version   die Version\n"
        "\n"
        "Mehr: man ostra-empfang, /usr/share/doc/ostra-empfang/README.Debian\n",
        ProgrammVersionText, programmVerzeichnis().c_str());
}

} // namespace

std::optional<int> AufrufBeantworten(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (argument == "--version")
            std::printf("ostra-empfang %s\n", ProgrammVersionText);
        else if (argument == "--help" || argument == "-h")
            hilfe();
        else
            continue;
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return std::nullopt;
}

} // namespace ostra
