// The serial link to the telephone system, and its one owner.
//
// How it works:
// - One Leitung lives beside the module for the whole run (main makes it right after the
//   module, each test its own) and holds the link's state privately: the handle, the open
//   flag, the state shown and its reason, and what the retries need. The module reads it
//   through ILeitung (kontext/leitung.h); the procedures below keep their names and call it.
// - Every change of state is shown in one place, zeigen(): the status line with its text,
//   the message line with the reason, the tool tips, the two link timers and the ACK button;
//   and each change is one line in the system journal (opened and back as information, lost
//   and failed as warnings, the Reset and the sign-off as notices).
// - The sign-off (abmelden) is the one way the link ends with the module: the timers off,
//   " inaktiv!", SI in ETX mode, DTR low, the close, and no retry after it.
// - The port is driven through the service ISeriell (port/port.h); nothing here knows
//   termios or a widget.
// - The link watch: the kernel tells when the held device hangs up or fails (the port's loss
//   descriptor) and when a name on its way changes (the device watch); then the port is asked,
//   without reading a byte, whether the device is still there and still the one its COM name
//   leads to. The receive-poll timer's tick has nothing to look at then; where the kernel
//   cannot be asked, the tick asks the port instead. A lost device is released and shown as
//   a failed open shows it, with the reason.
// - Coming back by itself: whenever the link is down without a person having asked for it
//   (a lost device, a failed open at start or by a Reset, a quiet sign-off at a session query
//   that no end followed), the open is tried again: at once when a name on the device's way
//   changes (it appears, its rights change, its holder lets it go; other names in the same
//   folders are no news), at once after a loss (a name
//   pointed at another device leads to one that is there already), and blindly after 2 s,
//   doubling to 60 s, while nothing is there. The one wait: a device that dropped within a
//   second of its open is opened again 2 s after the drop, so a device that hangs up at every
//   open is not greeted in a loop. A Reset starts the waits afresh and retries pause while it
//   runs; the exit stops them. No box during retries: the box of a fault shows at most once
//   until the link opens again.
// - A port on a server (dosdevices/comN naming rfc2217:// or tcp://) is connected off the
//   event loop: until the connection stands the link shows "COMn Fehler..." with "Verbindung
//   wird aufgebaut: HOST:PORT" (not open, no ACK, no journal line); the device watch hears
//   when the attempt has ended, and the open then runs its steps in one go, or shows why the
//   connection failed. A Reset and the sign-off drop an attempt under way.
// The states: Geschlossen "COMn inaktiv!", Offen "COMn aktiv...", Gestoert "COMn Fehler..."
// with the reason (no retries: the module ends, or there is nothing to retry with),
// Zuruecksetzen "COMn Reset...", WartetAufNeuversuch "COMn Fehler..." with the reason.
#pragma once

#include "kontext/modul.h"
#include "serial/verbindungstexte.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ostra {

class Leitung final : public ILeitung {
public:
    // Becomes the module's link owner (m.leitung) until it goes.
    explicit Leitung(Modul& m);
    ~Leitung() override;
    Leitung(const Leitung&) = delete;
    Leitung& operator=(const Leitung&) = delete;

    int PortHandle() const override { return handle_; }
    bool PortOffen() const override { return offen_; }
    Verbindungszustand zustand() const override { return zustand_; }
    const QString& grund() const override { return grund_; }
    QDateTime seit() const override { return seit_; }

    void schnittstelle(double modus) override;
    void ackSenden() override;
    void reset() override;
    void tagesTakt() override;
    void abfrageTakt() override;
    void abmelden(const QString& warum) override;
    void nachAbmeldung() override;
    void ackKnopfSetzen() override;

    // Retries wait (a Reset runs, the module ends); with `vonVorn` the waits start afresh.
    void neuversuchAnhalten(bool vonVorn);

    // The status line's text of a state ("COM1 aktiv...").
    static QString statusText(Verbindungszustand zustand, const QString& bezeichnung);

    // Waits of the retries, in milliseconds.
    static constexpr int ErsterAbstand = 2000;     // the first blind retry
    static constexpr int LaengsterAbstand = 60000; // the blind retries double up to this
    static constexpr int KurzOffen = 1000;         // a link lost this soon after its open ...
    static constexpr int NachKurzemVerlust = 2000; // ... is opened again this long after the loss
    static constexpr int AbmeldungFrist = 60000;   // after a quiet sign-off without an end

private:
    // Down without anyone wanting it so: a fault, or waiting for the next retry.
    static bool unten(Verbindungszustand z);
    enum class Anlass { Wecker, Wacht };

    // Mode 1 and mode 2 of Schnittstelle, untrapped.
    void oeffnen();
    void schliessen();
    // The Reset's first half: the link shows as resetting, DTR drops, our output is held and
    // the port closes, with the waits the telephone system needs.
    void zuruecksetzen(int warteVorSchliessen);
    // The Reset, by hand or (`nachts`) by the daily-reset timer.
    void resetAusfuehren(bool nachts);
    // Lets go of a handle that is still held, without a word to the telephone system.
    void loslassen();
    // The held device is gone (or its name leads elsewhere now): released, shown, and tried
    // again at once.
    void verlust(const QString& grund);
    // Lets go of a handle that is still held and shows the link failed for `grund`: an
    // exclusive port that stayed held could never be opened again.
    void freigeben(const QString& grund);
    // The link is down without a person having asked for it: shown failed for `grund`, and
    // tried again by itself while the module runs.
    void ausfall(const QString& grund);
    void neuversuch(Anlass anlass);
    // Sets the timer for the next retry that is due and watches the names on the device's way.
    void planen();
    // While the link is open: the kernel tells of a hang-up or a changed name (wachen), and
    // the receive-poll tick has nothing to look at. Without the watch, the tick looks.
    void linkBeobachten();
    void wachtLoesen();
    // The held descriptor's loss watch, and the watch of the names on the way to the device.
    void verlustWachen();
    void namenWachen();
    void wachen();
    // When the next retry is due.
    int64_t faellig(int64_t jetzt) const;
    void versuchen();
    bool kannNeuversuchen() const;
    void ackZeigen(bool gesendet);

    // The one place where the link's state changes and is shown (and journalled).
    void zeigen(Verbindungszustand zustand, const QString& grund = QString());
    void journal(Verbindungszustand vorher, Verbindungszustand zustand, const QString& grund);
    Verbindungstexte texte() const;

    Modul& m_;

    int handle_ = -1;
    bool offen_ = false;
    Verbindungszustand zustand_ = Verbindungszustand::Geschlossen;
    QString grund_;
    QDateTime seit_;
    QString abmeldeGrund_; // why the sign-off under way happens, for the journal
    QString geraet_;       // the device the open link holds, for the journal

    // Bringing the link back by itself (monotonic milliseconds of the retry timer).
    int abstand_ = ErsterAbstand; // the next blind wait
    int64_t blindBis_ = 0;        // when the next blind retry is due; 0: none planned
    int64_t sperreBis_ = 0;       // no open before this (a device that dropped at once)
    bool sofort_ = false;         // a retry is due at once (after a loss)
    int64_t offenSeit_ = 0;       // when the link last opened
    bool resetLaeuft_ = false;    // a Reset is under way: retries wait for its end
    bool kastenGezeigt_ = false;  // the box for this fault was shown; retries stay quiet
    bool imNeuversuch_ = false;   // the open under way is a retry, not a person's
    bool verbindet_ = false;      // the failed open only waits for a server's connection
    Verbindungszustand gemeldet_ = Verbindungszustand::Geschlossen; // as the journal last told it
    std::optional<Wachweg> wegVorher_; // the device's way as it was before the last retry
    int nachgeholt_ = 0;               // retries in a row for a change no watch could see

    // Watching the open link.
    bool namenBeobachtet_ = false; // the names on the way are watched
    bool verlustScharf_ = false;   // the loss descriptor is watched and has not fired
};

// The module's serial procedures; each calls the module's link owner.
// Mode 1 opens the link, mode 2 closes it; a failure in either is trapped: failure 15 (the
// device is no serial line) gives the box "Sicherheitshinweis", any other the error report.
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
