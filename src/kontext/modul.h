// The module's state, owned by one context.
//
// The procedures take the Modul as their first argument. `main` builds one with the real
// services, makes its link owner beside it and hands it the windows' view; every test builds
// a fresh one with doubles. The context knows no window: what it shows goes through
// `ansicht`, and the link is its owner's, reached through `leitung`.
#pragma once

#include "foundation/dienste.h"
#include "kontext/ansicht.h"
#include "kontext/leitung.h"
#include "port/geraetewacht.h"
#include "port/port.h"

#include <QString>
#include <QStringList>

namespace ostra {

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

    Pfad BasisPfad;      // program directory, no closing "/"
    Pfad KundenPfad;     // BasisPfad + "/kunde/"
    Pfad EmpfangsPfad;   // KundenPfad + "empfang/"
    QString MonatsDatei; // "2000-07.geb"
    int BildschirmBreite = 0;
};

// What the commands keep of the link (the link itself is its owner's, kontext/leitung.h).
struct Verbindung {
    QString BefehlsText;
};

// The run.
struct Lauf {
    QString Version;
    bool ProgrammEnde = false;
    int FilterAnzahl = 0;
    // Why the last settings write did not go through, in words for a person ("<path>:
    // <reason>"); empty after one that did.
    QString Schreibfehler;
    // Why the last settings read found a file it could not read ("<path>: <reason>"); empty
    // after one that could, or found no file.
    QString Lesefehler;
    // Notices of the start (a settings file not read, a settings folder another module uses):
    // shown on the message line once the link has been opened, and in the debug log.
    QStringList StartHinweise;
    // Another module (another user's, or one from another program directory) runs on the
    // same settings folder: its debug log is not removed at the start.
    bool OrdnerMitbenutzt = false;
    // Why a line could not be added to debug.geb (the first such reason of the run is kept
    // for the journal at the exit); empty while every line got there.
    QString LogFehler;
    // While set, an error report is kept here instead of shown: a box must not hold up the
    // link at start (the diagnostics show them once the link is open).
    bool MeldungenSammeln = false;
    QStringList GesammelteMeldungen;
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
    // The link's retries: a timer, a watch on the device directories, the system journal.
    // Without them the link shows a fault and waits for a Reset.
    IWecker* wecker = nullptr;
    IGeraetewacht* wacht = nullptr;
    IJournal* journal = nullptr;
};

struct Modul {
    explicit Modul(Dienste dienste) : d(dienste) {}
    Modul(const Modul&) = delete;
    Modul& operator=(const Modul&) = delete;

    Einstellungen s;
    Verbindung v;
    Lauf l;
    Dienste d;

    // What the module shows; not owned. Without windows nothing is shown.
    IAnsicht* ansicht = &keineAnsicht_;
    // The link's owner; not owned. Set once, right after the module is made.
    ILeitung* leitung = nullptr;
    // Back to showing nothing, when the windows go.
    void ansichtLoesen() { ansicht = &keineAnsicht_; }

private:
    KeineAnsicht keineAnsicht_;
};

} // namespace ostra
