// ostra-empfang: the reception module. Holds the serial link to the telephone system
// until a person confirms the exit or the system ends it.
//
// The entry point builds the real services, the module and its windows, and wires them:
// the windows are the module's view. Nothing else happens here.
#include "diagnostics/diagnose.h"
#include "foundation/dateisystem_posix.h"
#include "foundation/journal_syslog.h"
#include "kontext/version.h"
#include "port/netzport_linux.h"
#include "port/port_linux.h"
#include "serial/leitung.h"
#include "startup/aufruf.h"
#include "startup/ausgang_linux.h"
#include "startup/einzeln_linux.h"
#include "startup/geraetewacht_linux.h"
#include "startup/sitzung_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "startup/wecker_qt.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/oberflaeche_qt.h"
#include "window/sprache_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (const auto status = ostra::AufrufBeantworten(argc, argv))
        return *status;
    // A second start from the same program directory touches nothing: the running module
    // comes to the front, and this one ends.
    ostra::Einzelstart einzeln;
    if (einzeln.andererLaeuft())
        return 0;
    // Without a display: one German line and status 1, no abort.
    ostra::Anzeigeanschluss anschluss(argc, argv);
    QApplication app(argc, argv);
    anschluss.verbunden();
    // Qt's own texts in German, like the module's.
    ostra::QtTexteDeutsch();
    QApplication::setApplicationName(QStringLiteral("ostra-empfang"));
    QApplication::setDesktopFileName(QStringLiteral("ostra-empfang"));
    // The module ends through its exit procedure, not when a window happens to close.
    QApplication::setQuitOnLastWindowClosed(false);

    ostra::LinuxUhr uhr;
    ostra::QtOberflaeche oberflaeche;
    ostra::PosixDateisystem dateien;
    ostra::QtAnzeiger anzeiger;
    ostra::QtTextBreite textBreite;
    ostra::QtUmgebung umgebung;
    ostra::LinuxPort port;
    ostra::NetzPort netz;
    ostra::ComFunktionen seriell(port, umgebung);
    seriell.netzPortSetzen(&netz);
    ostra::QtWecker wecker;
    ostra::InotifyGeraetewacht wacht;
    // A server's connection, made or failed, is news for the link as a device appearing is.
    wacht.auchBeobachten(netz.meldeDeskriptor(), [&netz] { netz.quittieren(); });
    ostra::SyslogJournal journal;
    ostra::Modul m(ostra::Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell,
                                  &wecker, &wacht, &journal});
    ostra::Leitung leitung(m);
    ostra::Fenster fenster(m);
    m.ansicht = &fenster;
    port.hinweiseAn([&m](const QString& text) {
        if (m.s.Debug)
            ostra::DebugLog(m, text);
    });
    ostra::Ausgangswache ausgang(m, ostra::AnzeigeVerbindungVerloren);

    m.l.Version = ostra::ProgrammVersion();
    ostra::Init_Einstellungen(m);
    ostra::Formular_Aufbau(fenster, 0);
    ostra::Sitzungswaechter waechter(m);
    einzeln.hoeren(m);
    ostra::Hauptschleife(m);
    return 0;
}
