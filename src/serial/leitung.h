// The serial link to the telephone system, and its one owner.
//
// How it works:
// - Leitung is the only writer of the link's part of the module (m.v: the handle, the open
//   flag, the state and its reason). Opening, closing, the Reset's steps and a release after
//   a failure go through it, and every change of state is shown in one place, zeigen(): the
//   status line with its text, the message line with the reason, the tool tips, the two
//   link timers and the ACK button.
// - The procedures below keep their names (Schnittstelle, frm1_cmd4_Click ...); they run
//   their bodies in a trap and leave the link to Leitung.
// - The port is driven through the service ISeriell (serial/port.h); nothing here knows
//   termios or a widget.
// The states: Geschlossen "COMn inaktiv!", Offen "COMn aktiv...", Gestoert "COMn Fehler..."
// with the reason, Zuruecksetzen "COMn Reset...", WartetAufNeuversuch "COMn Fehler..." with
// the reason (kept for the link watch that opens a failed link again by itself).
#pragma once

#include "kontext/modul.h"
#include "serial/verbindungstexte.h"

#include <QString>

namespace ostra {

class Leitung {
public:
    explicit Leitung(Modul& m) : m_(m) {}

    // Opens the port named in ComDaten, configures it, raises DTR and, in ETX mode, greets
    // the telephone system with ACK. A port that does not open shows as failed with the
    // port's reason; nothing is configured and no box is shown.
    void oeffnen();
    // In ETX mode signs off with SI, drops DTR and closes; shows the link closed. The open
    // flag is the caller's to clear (the exit clears it, a Reset has cleared it before).
    void schliessen();
    // The Reset's first half: the link shows as resetting, DTR drops, our output is held
    // and the port closes, with the waits the telephone system needs.
    void zuruecksetzen(int warteVorSchliessen);
    // Lets go of a handle that is still held, without a word to the telephone system, and
    // shows the link failed for `grund`: an exclusive port that stayed held could never be
    // opened again.
    void freigeben(const QString& grund);
    // Closes a handle that is still held, quietly: the module is ending.
    void loslassen();
    // Shows what the ACK button achieved.
    void ackZeigen(bool gesendet);
    // The ACK button can send only over an open link, and only the ETX protocol (end
    // character 3) knows the acknowledgement: enabled exactly when both hold.
    void ackKnopfSetzen();

    // The status line's text of a state ("COM1 aktiv...").
    static QString statusText(Verbindungszustand zustand, const QString& bezeichnung);

private:
    // The one place where the link's state changes and is shown.
    void zeigen(Verbindungszustand zustand, const QString& grund = QString());
    Verbindungstexte texte() const;

    Modul& m_;
};

// The module's serial procedures.
// Mode 1 opens the link (Leitung::oeffnen), mode 2 closes it; a failure in either is
// trapped: failure 15 (the device is no serial line) gives the box "Sicherheitshinweis",
// any other the error report.
void Schnittstelle(Modul& m, double modus);
// The ACK button: sends 0x06.
void frm1_cmd3_Click(Modul& m);
// Reset: closes the link with the waits the telephone system needs, beeps and opens again.
void frm1_cmd4_Click(Modul& m);
// The daily-reset timer: a Reset at 03:00.
void frm1_Timer1_Timer(Modul& m);
// The receive-poll timer.
void frm1_Timer2_Timer(Modul& m);
// Sends field 1 of `befehl` and CR LF; `geschrieben`, when given, receives the count of
// bytes the port took.
bool BefelSenden(Modul& m, const QString& befehl, int* geschrieben = nullptr);
// The test line (debug mode).
void frm1_cmd5_Click(Modul& m);

} // namespace ostra
