// The windows of the module, and the view the logic talks to.
//
// How it works:
// - Fenster implements IAnsicht (kontext/ansicht.h) over the widgets of frm1.ui and
//   frm2.ui. It owns the main window, the debug window (debug mode only) and the tray icons;
//   main.cpp builds it after the module and hands it to the module as its view.
// - Only src/window includes the generated ui_*.h. The windows turn clicks, ticks and the
//   close request into the handlers' calls (serial/leitung.h, startup/start.h) and hold no
//   logic of their own.
// - The link's state shows in one place, verbindungZeigen: the status line's text and look,
//   the message line under it with the reason, the line's tool tip and the tray tip after
//   its fixed text.
#pragma once

#include "kontext/ansicht.h"
#include "kontext/modul.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <utility>

class QSystemTrayIcon;
class QWidget;

namespace ostra {

class Frm1;
class Frm2;
class StatusNotifierEintrag;

// A tray icon as the module keeps it: its picture and tip from the add on. It shows in one
// of two ways, never both: as a StatusNotifier item where a StatusNotifier tray holds it
// (window/statusnotifier_qt.h), else as Qt's icon, which an XEmbed notification area takes,
// also one that comes later. Which one follows the desktop through the run: a watcher that
// comes or goes on the session bus moves the icon. Nothing is made before the icon is
// shown, in the next turn of the event loop; until then the tip is kept here.
class TraySymbol : public QObject {
    Q_OBJECT
public:
    TraySymbol(const QIcon& icon, const QString& tipp);
    ~TraySymbol() override;

    // Shows the icon: asks the session bus for a StatusNotifier tray, and makes Qt's icon
    // where there is none.
    void zeigen();
    void setToolTip(const QString& tipp);
    const QString& toolTip() const { return tipp_; }
    bool isVisible() const;
    // Qt's icon; null until it is shown without a StatusNotifier tray.
    QSystemTrayIcon* qt() const { return qt_.get(); }
    // The StatusNotifier item; null until the icon is shown, and without a session bus.
    StatusNotifierEintrag* statusNotifier() const { return sni_.get(); }

private:
    void abgleichen();

    QIcon icon_;
    QString tipp_;
    bool gezeigt_ = false;
    std::unique_ptr<StatusNotifierEintrag> sni_;
    std::unique_ptr<QSystemTrayIcon> qt_;
};

class Fenster : public IAnsicht {
public:
    // The tray icon's fixed tip; the link's status follows it on a line of its own.
    static inline const QString TrayTipp = QStringLiteral("Ostra Empfang für Kolmar");

    explicit Fenster(Modul& m);
    ~Fenster() override;
    Fenster(const Fenster&) = delete;
    Fenster& operator=(const Fenster&) = delete;

    Modul& m;
    // The windows; frm2 exists only in debug mode. Built by Formular_Aufbau.
    std::unique_ptr<Frm1> frm1;
    std::unique_ptr<Frm2> frm2;
    // Tray icons by window and number.
    std::map<std::pair<quintptr, int>, std::unique_ptr<TraySymbol>> trayIcons;

    void verbindungZeigen(Verbindungszustand zustand, const QString& text, const QString& grund) override;
    void hinweisZeigen(const QString& text) override;
    void feldSetzen(Anzeigefeld feld, const QString& text) override;
    void parameterTippSetzen(const QString& text) override;
    void panelSetzen(int nummer, const QString& text) override;
    void zeitgeberSchalten(Takt takt, bool an) override;
    void ackKnopfFreigeben(bool an) override;
    void endzeichenWahlFreigeben(bool an) override;
    void logZeile(const QString& zeile) override;
    FilterListe* filterEintraege() override;
    std::optional<QPoint> fensterPosition() const override;
    bool fensterVerschoben() const override;
    bool hauptfensterOffen() const override;
    void hervorholen() override;
    void trayEntfernen() override;
    void trayZeigen() override;
    void boxenSchliessen() override;
    void anpassenAufhalten(bool an) override;

    // The tray icon's tip as it stands: the fixed text, then the link's status line.
    const QString& trayTipp() const { return trayTipp_; }

private:
    QString trayTipp_ = TrayTipp;
};

// Builds the main window, and in debug mode the debug window, from the settings read at
// start-up, then adds the tray icon. Runs once, before the port is first opened.
void Formular_Aufbau(Fenster& fenster, double modus);
// The notification-area icon, known by the window and number it was added with; adding the
// same pair twice, like removing an unknown one, is refused with 0. The icon is kept also
// without a notification area, for one that comes later, and shown after the port's open.
int TrayIcon_Add(Fenster& fenster, quintptr fensterHandle, int nummer, const QIcon& icon,
                 const QString& tipp);
int TrayIcon_Delete(Fenster& fenster, quintptr fensterHandle, int nummer);
// Enter and the keypad's Enter press the focused button of `fenster`, as Space does. Qt's
// buttons take Enter only in a dialog (or as its default button); in the module's windows
// a person presses the button that has the focus. The message boxes keep their own keys.
void EnterDruecktKnoepfe(QWidget& fenster);
// The help button, and the debug window's "Textanzeige..." button. When nothing can open
// the file, the window of the button says so: the main window on its message line, the
// debug window in a line of its list.
void frm1_cmd2_Click(Modul& m);
void frm2_cmd1_Click(Modul& m);
// The product family's help file of this installation: "kol_2.hlp" in the program
// directory, or the variant found last.
Pfad HilfeDatei(Modul& m);
// The module's own help, a German HTML page in the program directory's "hilfe".
Pfad EigeneHilfe(const Modul& m);

} // namespace ostra
