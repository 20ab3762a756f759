#include "programm/programm.h"

#include "diagnostics/diagnose.h"
#include "kontext/version.h"
#include "startup/aufruf.h"
#include "startup/einzeln_linux.h"
#include "startup/sitzung_linux.h"
#include "window/sprache_qt.h"

#include <QApplication>

namespace ostra {

Verdrahtung::Verdrahtung()
    : seriell(port, umgebung), wacht(sammel), m(Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite,
                                                        &umgebung, &seriell, &wecker, &wacht, &journal}),
      leitung(m), fenster(m), ausgang(m, AnzeigeVerbindungVerloren) {
    seriell.netzPortSetzen(&netz);
    // A server's connection, made or failed, is news for the link as a device appearing is.
    wacht.auchBeobachten(netz.meldeDeskriptor(), [this] { netz.quittieren(); });
    m.ansicht = &fenster;
    // What the port backend notices on the way (no lock file could be made) goes to the
    // debug log, when there is one.
    port.hinweiseAn([this](const QString& text) {
        if (m.s.Debug)
            DebugLog(m, text);
    });
}

int Programm(int argc, char** argv, const Schrittmelder& schritt, bool bisZumAck) {
    const auto melden = [&schritt](const char* name) {
        if (schritt)
            schritt(name);
    };
    if (const auto status = AufrufBeantworten(argc, argv))
        return *status;
    // A second start from the same program directory touches nothing: the running module
    // comes to the front, and this one ends.
    Einzelstart einzeln;
    if (einzeln.andererLaeuft())
        return 0;
    // Without a display: one German line and status 1, no abort.
    Anzeigeanschluss anschluss(argc, argv);
    QApplication app(argc, argv);
    anschluss.verbunden();
    // Qt's own texts in German, like the module's.
    QtTexteDeutsch();
    QApplication::setApplicationName(QStringLiteral("ostra-empfang"));
    QApplication::setDesktopFileName(QStringLiteral("ostra-empfang"));
    // The module ends through its exit procedure, not when a window happens to close.
    QApplication::setQuitOnLastWindowClosed(false);
    melden("qapplication");

    Verdrahtung v;
    Modul& m = v.m;
    melden("dienste");

    m.l.Version = ProgrammVersion();
    Init_Einstellungen(m);
    melden("init_einstellungen");
    Formular_Aufbau(v.fenster, 0);
    melden("formular_aufbau");
    Sitzungswaechter waechter(m, v.sammel);
    einzeln.hoeren(m, v.sammel, [&m] { return statusBericht(m); });
    melden("sitzungswaechter");
    if (bisZumAck) {
        HauptschleifeBeginnen(m, schritt);
        m.leitung->abmelden(QStringLiteral("Messung beendet"));
        return 0;
    }
    Hauptschleife(m);
    return 0;
}

} // namespace ostra
