// Where the start goes before the ACK: the steps of main(), each stamped on the monotonic
// clock from the entry of main() on, in a fresh process with the real services. bench/alle.py
// starts it under Xvfb beside the companion, as it starts the module, and adds the time from
// the process start to main() (loading the libraries) from outside.
//
// The steps are those of the module's main() and of Hauptschleife up to the open of the port
// (which sends the ACK in ETX mode); the program ends after it.
//
// Prints one line per step, "name value unit", for bench/alle.py.
#include "diagnostics/diagnose.h"
#include "foundation/dateisystem_posix.h"
#include "kontext/version.h"
#include "port/port_linux.h"
#include "serial/leitung.h"
#include "startup/sitzung_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace {

using Uhr = std::chrono::steady_clock;

class Stempel {
public:
    void setzen(const char* name) {
        const auto jetzt = Uhr::now();
        std::printf("schritt_%s %.3f ms\n", name,
                    std::chrono::duration<double, std::milli>(jetzt - letzter_).count());
        letzter_ = jetzt;
    }

private:
    Uhr::time_point letzter_ = Uhr::now();
};

} // namespace

int main(int argc, char** argv) {
    Stempel s;
    const auto anfang = Uhr::now();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostra-empfang"));
    QApplication::setDesktopFileName(QStringLiteral("ostra-empfang"));
    QApplication::setQuitOnLastWindowClosed(false);
    s.setzen("qapplication");

    ostra::LinuxUhr uhr;
    ostra::QtOberflaeche oberflaeche;
    ostra::PosixDateisystem dateien;
    ostra::QtAnzeiger anzeiger;
    ostra::QtTextBreite textBreite;
    ostra::QtUmgebung umgebung;
    ostra::LinuxPort port;
    ostra::ComFunktionen seriell(port, umgebung);
    ostra::Modul m(ostra::Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell});
    ostra::Leitung leitung(m);
    ostra::Fenster fenster(m);
    m.ansicht = &fenster;
    s.setzen("dienste");

    m.l.Version = ostra::ProgrammVersion();
    ostra::Init_Einstellungen(m);
    s.setzen("init_einstellungen");
    ostra::Formular_Aufbau(fenster, 0);
    s.setzen("formular_aufbau");
    ostra::Sitzungswaechter waechter(m);
    s.setzen("sitzungswaechter");
    ostra::DatenInOut(m, 1, 0, QString(), QString());
    s.setzen("dateninout");
    ostra::Schnittstelle(m, 1);
    s.setzen("schnittstelle");
    std::printf("schritt_summe %.3f ms\n",
                std::chrono::duration<double, std::milli>(Uhr::now() - anfang).count());
    std::fflush(stdout);
    if (m.leitung->PortOffen())
        ostra::Schnittstelle(m, 2);
    return 0;
}
