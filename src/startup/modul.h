// The module's state, owned by one context.
//
// The procedures take the Modul as their first argument. `main` builds one with the real
// services; every test builds a fresh one with doubles.
#pragma once

#include "foundation/dienste.h"
#include "serial/port.h"

#include <QString>

#include <map>
#include <memory>
#include <utility>

class QSystemTrayIcon;

namespace ostra {

class Frm1;
class Frm2;

// Directories and the settings read at start-up; each named after its key.
struct Einstellungen {
    int StartX = 0;
    int StartY = 0;
    bool Optionen = false;
    bool Minimiert = false;
    bool Debug = false;
    bool NoWarn = false;
    bool Logbuch = false;
    bool Hinweiston = false;
    bool NurZahlen = false;
    bool AutomReset = false;
    int Endzeichen = 0;
    int Laenge = 0;
    int Behoerde = 0;
    QString ComDaten;
    QString Feld03;
    QString Feld04;
    int Feld03Von = 0;
    int Feld03Bis = 0;
    int Feld04Von = 0;
    int Feld04Bis = 0;

    QString BasisPfad;    // program directory, no closing "/"
    QString KundenPfad;   // BasisPfad + "/kunde/"
    QString EmpfangsPfad; // KundenPfad + "empfang/"
    QString MonatsDatei;  // "2000-07.geb"
    int BildschirmBreite = 0;
};

// The serial link.
struct Verbindung {
    int PortHandle = -1;
    bool PortOffen = false;
    QString BefehlsText;
};

// The run.
struct Lauf {
    QString Version;
    bool ProgrammEnde = false;
    int FilterAnzahl = 0;
};

// The services; not owned.
struct Dienste {
    IUhr* uhr = nullptr;
    IOberflaeche* oberflaeche = nullptr;
    IDateisystem* dateien = nullptr;
    IAnzeiger* anzeiger = nullptr;
    ITextBreite* textBreite = nullptr;
    IUmgebung* umgebung = nullptr;
    ISeriell* seriell = nullptr;
};

struct Modul {
    explicit Modul(Dienste d);
    ~Modul();
    Modul(const Modul&) = delete;
    Modul& operator=(const Modul&) = delete;

    Einstellungen s;
    Verbindung v;
    Lauf l;
    Dienste d;

    // The windows; frm2 exists only in debug mode.
    std::unique_ptr<Frm1> frm1;
    std::unique_ptr<Frm2> frm2;

    // Tray icons by window and number.
    std::map<std::pair<quintptr, int>, std::unique_ptr<QSystemTrayIcon>> trayIcons;
};

} // namespace ostra
