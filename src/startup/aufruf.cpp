/*
 * Sorts the command line before Qt starts, and catches Qt's messages while the application object
 * is being built. AufrufBeantworten classifies each argument through QtArgumentArt and either
 * prints an answer, refuses the call or lets the start go on. Anzeigeanschluss separately notes
 * the requested platform and display, then installs a static message handler that finds its holder
 * through aktiverAnschluss. The handler collects messages until verbunden hands them on in order;
 * a fatal one ends the process with the text of KeineAnzeigeText instead.
 */
#include "startup/aufruf.h"

#include "foundation/pfad.h"
#include "kontext/version.h"

#include <QMessageLogContext>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace ostra {
namespace {

// The directory of the executable, as the module takes its program directory, shown.
std::string programmVerzeichnis() {
    const Pfad pfad = programmVerzeichnisLesen();
    // An empty path is shown as a placeholder, so the help still has something to print on its
    // directory line.
    return pfad.leer() ? std::string("(das Verzeichnis des Programms)") : pfad.anzeige().toStdString();
}

constexpr const char* kAufruf = "Aufruf: ostra-empfang [--help | --version]\n";

// The %s places are filled by position: the usage line, the version, then the program directory.
// Text added here must keep that order and write a literal percent sign as %%.
void hilfe() {
    std::printf(
        "%s"
        "\n"
        "Ostra Empfangsmodul %s: hält die serielle Verbindung zur Telefonanlage für die\n"
        "Kolmar-Gebührenerfassung. Ohne Argument startet das Modul mit seinem Fenster; die\n"
        "Argumente von Qt (etwa -platform xcb, -session) gehen an Qt.\n"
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
        "sein Name in /dev/serial/by-id), und ohne diesen Verweis /dev/ttyS{n-1}. Ein Verweis auf\n"
        "rfc2217://HOST:PORT (serieller Geräteserver, etwa ser2net) oder tcp://HOST:PORT legt COMn\n"
        "ins Netz.\n"
        "  ostra-com list                    serielle Geräte und Zuordnungen anzeigen\n"
        "  ostra-com set com1 /dev/ttyUSB0   COM1 zuordnen (Schreibrecht: Gruppe ostra)\n"
        "  ostra-com status                  was die laufenden Module sagen\n"
        "Das Gerät öffnen dürfen root und die Mitglieder der Gruppe dialout.\n"
        "\n"
        "Das Modul braucht eine Anzeige: es startet in der grafischen Sitzung (Autostart, Menü).\n"
        "\n"
        "  --help      diese Hilfe\n"
        "  --version   die Version\n"
        "\n"
        "Mehr: man ostra-empfang, /usr/share/doc/ostra-empfang/README.Debian\n",
        kAufruf, ProgrammVersionText, programmVerzeichnis().c_str());
}

// The arguments Qt takes itself: those of QGuiApplication, QApplication and the X11 plugin,
// also written with two dashes. Those that take a value take the next argument or
// "=value".
enum class QtArgument { Keines, Schalter, MitWert };

// Tells the caller whether the next argument belongs to this one. "-platform" gives MitWert,
// "-platform=xcb" gives Schalter because its value is already inside, and "-reverse" gives
// Schalter. A bare word such as "xcb" gives Keines.
QtArgument QtArgumentArt(std::string_view argument) {
    static constexpr std::array<std::string_view, 17> kMitWert = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "display",
                                                                  "name",
                                                                  "visual",
                                                                  "qmljsdebugger"};
    static constexpr std::array<std::string_view, 6> kSchalter = {"reverse", "testability", "widgetcount",
                                                                  "sync",    "nograb",      "dograb"};
    if (argument.size() < 2 || argument[0] != '-')
        return QtArgument::Keines;
    // One or two leading dashes are stripped, so "-style" and "--style" compare equal. A lone "--"
    // leaves an empty name, which matches nothing and ends as Keines.
    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    const auto gleich = name.find('=');
    const bool mitGleich = gleich != std::string_view::npos;
    name = name.substr(0, gleich);
    for (std::string_view n : kMitWert)
        if (name == n)
            return mitGleich ? QtArgument::Schalter : QtArgument::MitWert;
    // A plain switch takes no value, so "-reverse=1" is not accepted as one and falls through to
    // Keines.
    if (!mitGleich)
        for (std::string_view n : kSchalter)
            if (name == n)
                return QtArgument::Schalter;
    return QtArgument::Keines;
}

// The argument is a string_view, so its length is passed along with the pointer for "%.*s" instead
// of relying on a terminating zero.
int falscherAufruf(std::string_view argument) {
    std::fprintf(stderr,
                 "ostra-empfang: unbekanntes Argument \"%.*s\"\n%s"
                 "(--help erklärt die Einstellungen; die Argumente von Qt, etwa -platform, gehen an Qt)\n",
                 static_cast<int>(argument.size()), argument.data(), kAufruf);
    return 2;
}

// The value that Qt would take for the argument `name` (without dashes), or empty.
std::string QtWert(int argc, const char* const* argv, std::string_view name) {
    std::string wert;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a.size() < 2 || a[0] != '-')
            continue;
        const std::string_view ohne = a.substr(a[1] == '-' ? 2 : 1);
        // The value is consumed together with its name, so it is not examined as an argument
        // itself. The loop runs on to the end, so the last mention wins: "-platform xcb
        // --platform=wayland" gives "wayland". A name at the very end without a value changes
        // nothing.
        if (ohne == name && i + 1 < argc && argv[i + 1])
            wert = argv[++i];
        else if (ohne.size() > name.size() && ohne.substr(0, name.size()) == name && ohne[name.size()] == '=')
            wert = std::string(ohne.substr(name.size() + 1));
    }
    return wert;
}

// An unset variable and an empty one both come back as an empty string; building a std::string
// from the null pointer of getenv would be undefined.
std::string Umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? wert : "";
}

// The active holder for the message handler, which Qt calls without any data of its own;
// set only while an Anzeigeanschluss holds the messages.
Anzeigeanschluss*& aktiverAnschluss() {
    // There is one slot for the whole process, so two holders must not be active at the same time:
    // the later one would replace the earlier.
    static Anzeigeanschluss* aktiv = nullptr;
    return aktiv;
}

} // namespace

std::optional<int> AufrufBeantworten(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (argument == "--version") {
            std::printf("ostra-empfang %s\n", ProgrammVersionText);
        } else if (argument == "--help" || argument == "-h") {
            hilfe();
        } else {
            switch (QtArgumentArt(argument)) {
            case QtArgument::MitWert:
                // Skips the value, so that in "-platform xcb --help" the word "xcb" is not refused
                // and the help is still reached. By the same rule "-title --help" takes "--help"
                // as the title.
                ++i;
                continue;
            case QtArgument::Schalter:
                continue;
            case QtArgument::Keines:
                return falscherAufruf(argument);
            }
        }
        // Output to stdout may sit in the buffer until here, so a full disk can show up only at
        // the flush; that is why the flush comes before the error check. The first --version or
        // --help decides, and later arguments are not looked at.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return std::nullopt;
}

std::string KeineAnzeigeText(const std::string& plattform, const std::string& anzeige) {
    std::string grund;
    // rfind with position 0 tests for a prefix, so "xcb" with options after it still counts as
    // X11. Another platform, such as "wayland", is named as the reason whether or not a display is
    // set; with an empty platform or xcb the display decides.
    if (!plattform.empty() && plattform.rfind("xcb", 0) != 0)
        grund = "die Qt-Plattform \"" + plattform + "\" lässt sich nicht starten";
    else if (anzeige.empty())
        grund = "DISPLAY ist nicht gesetzt";
    else
        grund = "die Anzeige " + anzeige + " antwortet nicht";
    return "ostra-empfang: keine Anzeige erreichbar (" + grund +
           "). Das Empfangsmodul läuft in der grafischen Sitzung eines Benutzers: es startet mit "
           "der Anmeldung (Autostart) oder aus dem Menü, über ssh nur mit ssh -X, unter Wayland "
           "über XWayland (QT_QPA_PLATFORM=xcb).\n";
}

Anzeigeanschluss::Anzeigeanschluss(int argc, const char* const* argv) {
    // The command line goes before the environment, here and for the display below. An empty value
    // such as "-platform=" also falls back to the variable.
    plattform_ = QtWert(argc, argv, "platform");
    if (plattform_.empty())
        plattform_ = Umgebung("QT_QPA_PLATFORM");
    anzeige_ = QtWert(argc, argv, "display");
    if (anzeige_.empty())
        anzeige_ = Umgebung("DISPLAY");
    // The pointer is set before the handler is installed, so a message arriving straight away
    // already finds its holder.
    aktiverAnschluss() = this;
    aktiv_ = true;
    vorher_ = qInstallMessageHandler(&Anzeigeanschluss::melden);
}

Anzeigeanschluss::~Anzeigeanschluss() {
    verbunden();
}

// May be called more than once: the flag lets the first call do the work, and the destructor's
// call then returns at once.
void Anzeigeanschluss::verbunden() {
    if (!aktiv_)
        return;
    aktiv_ = false;
    // The earlier handler is back in place before the replay, so a message raised during it is not
    // added to the list being walked.
    qInstallMessageHandler(vorher_);
    aktiverAnschluss() = nullptr;
    for (const Gehalten& g : gehalten_) {
        // Only the category was kept, so file, line and function are empty here. The context
        // merely points at the text in g, which outlives the call.
        const QMessageLogContext kontext(nullptr, 0, nullptr, g.kategorie.c_str());
        vorher_(g.art, kontext, QString::fromStdString(g.text));
    }
    gehalten_.clear();
}

void Anzeigeanschluss::melden(QtMsgType art, const QMessageLogContext& kontext, const QString& text) {
    Anzeigeanschluss* a = aktiverAnschluss();
    if (!a)
        return;
    if (art == QtFatalMsg) {
        const std::string zeile = KeineAnzeigeText(a->plattform_, a->anzeige_);
        // Written straight to the descriptor, since _exit does not flush stdio buffers.
        const ssize_t n = ::write(STDERR_FILENO, zeile.data(), zeile.size());
        (void)n;
        ::_exit(1);
    }
    // Category and text are copied, because the context holds bare pointers and the message is
    // passed on only later. A missing category becomes an empty string.
    a->gehalten_.push_back({art, kontext.category ? kontext.category : "", text.toStdString()});
}

} // namespace ostra
