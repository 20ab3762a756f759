// ostra-empfang: the reception module. Holds the serial link to the telephone system
// until a person confirms the exit or the system ends it.
#include "foundation/dateisystem_posix.h"
#include "serial/port_linux.h"
#include "startup/aufruf.h"
#include "startup/prozeduren.h"
#include "startup/sitzung_linux.h"
#include "startup/uhr_linux.h"
#include "window/anzeiger_qt.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (const auto status = ostra::AufrufBeantworten(argc, argv))
        return *status;
    QApplication app(argc, argv);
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
    const ostra::Modul* modul = nullptr;
    ostra::LinuxSeriell seriell([&modul] { return modul ? modul->s.BasisPfad : QString(); });
    ostra::Modul m(ostra::Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell});
    modul = &m;

    m.l.Version = QStringLiteral("2.01.1007");
    ostra::Init_Einstellungen(m);
    ostra::Formular_Aufbau(m, 0);
    ostra::Sitzungswaechter waechter(m);
    ostra::Hauptschleife(m);
    return 0;
}
