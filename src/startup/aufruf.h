// The module's command line, and its start without a display.
//
// AufrufBeantworten runs first in main(), before any Qt object exists, so that it needs no
// display and touches none: over SSH, in a script, on a machine without a desktop. It answers
// --version and --help; Qt's own arguments (-platform xcb, the session manager's -session ID,
// -style ... with their values) are left to Qt; anything else is wrong use.
//
// Qt's platform plugin connects to the display while the application object is built. When
// it cannot (no DISPLAY, a DISPLAY that does not answer, no platform plugin), Qt prints an
// English message and ends the process with abort(): a core where cores are on, and status
// 134 for a service manager. Anzeigeanschluss stands round the building of the application
// object and turns that end into one German line on stderr and status 1.
#pragma once

#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace ostra {

// With --version or --help (also -h) among the arguments: prints the answer to stdout and
// returns the exit status (0, or 1 when stdout could not take it). An argument known neither
// to the module nor to Qt: the usage on stderr, status 2. Otherwise nothing: the module
// starts as it always does.
std::optional<int> AufrufBeantworten(int argc, const char* const* argv);

// What the module says on stderr when no display can be reached: the display (or platform)
// tried and how the module is meant to be started. `plattform` is Qt's platform as asked
// for (-platform, else QT_QPA_PLATFORM; empty: Qt's default), `anzeige` the X display
// (-display, else DISPLAY).
std::string KeineAnzeigeText(const std::string& plattform, const std::string& anzeige);

// Holds Qt's messages while the application object is built, from its construction on until
// `verbunden` or its end. A fatal message in that time is the platform's failure to start:
// the German line of KeineAnzeigeText goes to stderr and the process ends with status 1, at
// once (_exit: half a platform cannot be shut down in order). Messages held until then are
// dropped with it; after a start that worked they go on to the handler that was installed
// before, in their order.
class Anzeigeanschluss {
public:
    Anzeigeanschluss(int argc, const char* const* argv);
    ~Anzeigeanschluss();
    Anzeigeanschluss(const Anzeigeanschluss&) = delete;
    Anzeigeanschluss& operator=(const Anzeigeanschluss&) = delete;

    // The application object stands: Qt's messages go their usual way again.
    void verbunden();

private:
    struct Gehalten {
        QtMsgType art;
        std::string kategorie;
        std::string text;
    };
    static void melden(QtMsgType art, const QMessageLogContext& kontext, const QString& text);

    std::string plattform_;
    std::string anzeige_;
    QtMessageHandler vorher_ = nullptr;
    std::vector<Gehalten> gehalten_;
    bool aktiv_ = false;
};

} // namespace ostra
