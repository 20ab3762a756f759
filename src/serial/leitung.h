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
// - The port is driven through the service ISeriell (port/port.h); nothing here knows
//   termios or a widget.
// - The link watch: every tick of the receive-poll timer asks the port, without reading a
//   byte, whether the device is still there and still the one its COM name leads to. A
//   lost device is released and shown as a failed open shows it, with the reason.
// - Coming back by itself: whenever the link is down without a person having asked for it
//   (a lost device, a failed open at start or by a Reset, a quiet sign-off at a session
//   query that no end followed), the open of Schnittstelle mode 1 is tried again: blindly
//   after 2 s, doubling to 60 s, and at once when the device's directories change (a
//   device or its name appears). After a loss the next open waits at least as long as the
//   last wait after a loss, doubled, unless the link had held for a minute: a device that
//   comes and goes gets its ACK no faster than that. A Reset starts the waits afresh and
//   retries pause while it runs; the exit stops them. No box during retries: the box of a
//   fault shows at most once until the link opens again.
// - Every change of state is one line in the system journal (opened, lost with the
//   reason, back, failed, signed off, Reset), also without the debug log.
// The states: Geschlossen "COMn inaktiv!", Offen "COMn aktiv...", Gestoert "COMn Fehler..."
// with the reason (no retries: the module ends, or there is nothing to retry with),
// Zuruecksetzen "COMn Reset...", WartetAufNeuversuch "COMn Fehler..." with the reason.
#pragma once

#include "kontext/modul.h"
#include "serial/verbindungstexte.h"

#include <QString>
#include <QStringList>

#include <vector>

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
    // opened again. The link is then tried again by itself.
    void freigeben(const QString& grund);
    // The link watch, on each tick of the receive-poll timer: a lost device is released.
    void wachen();
    // The link is down without a person having asked for it: shown failed for `grund`, and
    // tried again by itself while the module runs.
    void ausfall(const QString& grund);
    // One retry; `vomWecker` when the timer asked for it, not a change of the directories.
    void neuversuch(bool vomWecker);
    // Retries wait (a Reset runs, the module ends); with `vonVorn` the waits start afresh.
    void neuversuchAnhalten(bool vonVorn);
    // After the quiet sign-off of a session query: when no end follows within a minute,
    // the session goes on, and so must the link.
    void nachAbmeldung();
    // Closes a handle that is still held, quietly: the module is ending.
    void loslassen();
    // Shows what the ACK button achieved.
    void ackZeigen(bool gesendet);
    // The ACK button can send only over an open link, and only the ETX protocol (end
    // character 3) knows the acknowledgement: enabled exactly when both hold.
    void ackKnopfSetzen();

    // The status line's text of a state ("COM1 aktiv...").
    static QString statusText(Verbindungszustand zustand, const QString& bezeichnung);

    // Waits of the retries, in milliseconds.
    static constexpr int ErsterAbstand = 2000;
    static constexpr int LaengsterAbstand = 60000;
    static constexpr int HaeltNach = 60000;      // a link open this long starts the waits afresh
    static constexpr int AbmeldungFrist = 60000; // after a quiet sign-off without an end

    // The directories whose changes may bring the device back: the one of the COM name,
    // /dev, and the one the name's link leads into (/dev/pts, /dev/serial/by-id ...).
    std::vector<Pfad> wachVerzeichnisse() const;

private:
    // The one place where the link's state changes and is shown (and journalled).
    void zeigen(Verbindungszustand zustand, const QString& grund = QString());
    void journal(Verbindungszustand vorher, Verbindungszustand zustand, const QString& grund);
    void planen();
    bool kannNeuversuchen() const;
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
