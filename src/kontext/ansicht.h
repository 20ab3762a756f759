// What the logic shows, and nothing of how.
//
// The procedures of the link, the commands, the diagnostics, the start and the exit talk
// to the windows only through IAnsicht. src/window implements it over the widgets of
// frm1.ui and frm2.ui; tests hand in a recording double (tests/support). Until a view is
// given, the module shows nothing (KeineAnsicht), so procedures never ask whether there
// are windows.
//
// The link's state is shown in one call, verbindungZeigen: the status line with its text
// and look, the message line under it with the reason, the line's tool tip, the tray tip
// after its fixed text. Everything else is one call per control kind: fields, status bar
// panels, the two link timers, the ACK button, the log line.
#pragma once

#include <QPoint>
#include <QString>

#include <optional>

namespace ostra {

class FilterListe;

// The link as one owner (serial/leitung.h) keeps it.
enum class Verbindungszustand {
    Geschlossen,         // never opened, or closed on purpose
    Offen,               // open and configured, handshake sent
    Gestoert,            // failed, with the reason
    Zuruecksetzen,       // a Reset is under way
    WartetAufNeuversuch, // failed and waiting to be opened again by itself
};

// The labels of the main window that the logic writes.
enum class Anzeigefeld {
    Datei,     // frm1_Text4: the monthly file
    Geoeffnet, // frm1_Text6: when the port was opened
    Empfangen, // frm1_Text10: records received
};

// The two link timers of the main window.
enum class Takt { TaeglicherReset = 1, Empfangsabfrage = 2 };

class IAnsicht {
public:
    virtual ~IAnsicht() = default;

    // The link's state: `text` goes to the status line, whose look follows `zustand`; the
    // message line and the tool tips show `grund` (empty when there is none).
    virtual void verbindungZeigen(Verbindungszustand zustand, const QString& text, const QString& grund) = 0;
    // A notice for a person on the message line under the status line (a setting that could
    // not be stored, a help file nothing can open ...). It stays until the next notice or the
    // next change of the link's state; the status line itself keeps its text.
    virtual void hinweisZeigen(const QString& text) = 0;
    virtual void feldSetzen(Anzeigefeld feld, const QString& text) = 0;
    // The tool tip of the Parameter line: the device the port name resolved to, or why it
    // resolves to none. Set at start and anew at each open (the mapping may have changed).
    virtual void parameterTippSetzen(const QString& text) = 0;
    // Status bar panels, numbered from 1; an unknown number does nothing.
    virtual void panelSetzen(int nummer, const QString& text) = 0;
    virtual void zeitgeberSchalten(Takt takt, bool an) = 0;
    virtual void ackKnopfFreigeben(bool an) = 0;
    virtual void endzeichenWahlFreigeben(bool an) = 0;
    // One line of the debug log, where the debug window shows it (nothing without one).
    virtual void logZeile(const QString& zeile) = 0;
    // The entries behind the hidden filter list, or none without a main window.
    virtual FilterListe* filterEintraege() = 0;

    // The main window: where its frame stands (in pixels), whether it is still open, bringing it
    // to the front in its normal size.
    virtual std::optional<QPoint> fensterPosition() const = 0;
    // Whether the main window stands elsewhere than where it was put at start: only then is
    // its position worth keeping (a stored position pulled onto today's screen stays stored).
    virtual bool fensterVerschoben() const { return true; }
    virtual bool hauptfensterOffen() const = 0;
    virtual void hervorholen() = 0;
    // The notification-area icon goes, and comes back (a quiet exit that no end followed).
    virtual void trayEntfernen() = 0;
    virtual void trayZeigen() = 0;
    // Closes every box that waits for an answer, so that an end the system asks for is not
    // held up by one.
    virtual void boxenSchliessen() = 0;
    // While held, controls that change together do not fit the window to what they show one
    // by one: it is fitted once, when the last hold ends (Zusammen).
    virtual void anpassenAufhalten(bool an) { (void)an; }
};

// Holds the fitting of the view while it lives.
class Zusammen {
public:
    explicit Zusammen(IAnsicht& ansicht) : a_(ansicht) { a_.anpassenAufhalten(true); }
    ~Zusammen() { a_.anpassenAufhalten(false); }
    Zusammen(const Zusammen&) = delete;
    Zusammen& operator=(const Zusammen&) = delete;

private:
    IAnsicht& a_;
};

// The view before there are windows, and for runs without them.
class KeineAnsicht final : public IAnsicht {
public:
    void verbindungZeigen(Verbindungszustand, const QString&, const QString&) override {}
    void hinweisZeigen(const QString&) override {}
    void feldSetzen(Anzeigefeld, const QString&) override {}
    void parameterTippSetzen(const QString&) override {}
    void panelSetzen(int, const QString&) override {}
    void zeitgeberSchalten(Takt, bool) override {}
    void ackKnopfFreigeben(bool) override {}
    void endzeichenWahlFreigeben(bool) override {}
    void logZeile(const QString&) override {}
    FilterListe* filterEintraege() override { return nullptr; }
    std::optional<QPoint> fensterPosition() const override { return std::nullopt; }
    bool hauptfensterOffen() const override { return false; }
    void hervorholen() override {}
    void trayEntfernen() override {}
    void trayZeigen() override {}
    void boxenSchliessen() override {}
};

} // namespace ostra
