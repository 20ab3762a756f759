// The main window. Its controls come from frm1.ui under their own names
// (ui.frm1_Text20, ui.frm1_cmd3 ...); the status bar panels, the timers, the hidden filter
// list's model and the image list are members here. Every event goes to its handler
// procedure (serial/leitung.h, startup/start.h); the window holds no logic of its own.
// Only window code sees this class: the logic talks to the view (window/fenster.h).
#pragma once

#include "diagnostics/filterliste.h"
#include "kontext/modul.h"
#include "startup/wecker_qt.h"
#include "ui_frm1.h"
#include "window/klartext.h"
#include "window/zeitgeber.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QTimer>

namespace ostra {

class Wertanzeige;

class Frm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Frm1(Modul& m);
    ~Frm1() override;

    Ui::frm1 ui;

    // Status bar panels of frm1_sb1, numbered from 1.
    int panelHinzufuegen(const QString& text);
    Wertanzeige* panel(int nummer) const;
    int panelAnzahl() const { return static_cast<int>(panels_.size()); }
    // A panel's width in pixels: the least it gets; a longer text widens it. Its look:
    // sunken like a field, and for one panel the free width of the bar besides.
    void panelBreite(int nummer, int pixel);
    void panelVertieft(int nummer);
    void panelFuellend(int nummer);

private:
    // What the two timers run on; made before them.
    QtWecker minutenWecker_{Qt::PreciseTimer};
    // A receive-poll tick a moment early costs nothing; waiting out the rest would be a second
    // wake-up every second.
    QtWecker abfrageWecker_{Qt::CoarseTimer, QtWecker::Frueh::Erlaubt};

public:
    Zeitgeber frm1_Timer1; // daily reset, once a minute
    Zeitgeber frm1_Timer2; // receive poll

    FilterListe frm1_List1_Eintraege; // behind the hidden filter list frm1_List1
    QList<QIcon> frm1_iml1;           // image list; the first image is the tray icon

    // Puts the window's frame at `rahmen` (pixels), or, when its title bar would be out of
    // reach there, on the nearest screen (foundation/fensterplatz.h). Called before show():
    // until the window manager has framed the window its frame is not known, so the window
    // stands there by its inner area first and is set right once the frame is there. The
    // rule is applied to the frame as it ends up: each later change of the window's size
    // (the layout settling, a value that widens it) places it anew, until a person moves it.
    void platzieren(QPoint rahmen);
    // Shows the window minimised (iconic). The window manager is asked once it has taken the
    // window over and shown it: a request before that is let go by (it comes up normal).
    void minimiertZeigen();
    // Whether the frame stands elsewhere than where platzieren put it: a person moved it.
    bool verschoben() const { return !gesetzt_.contains(frameGeometry().topLeft()); }

    // The window's handle, as tray icon and message boxes name it.
    quintptr fensterHandle() const { return reinterpret_cast<quintptr>(this); }

    // Keeps the frame within its screen's free area: while the frame would be wider than the
    // area, or reach beyond its right edge from where it stands, the widest value (a field or
    // a panel) is shortened by the excess. (A frame that could not fit from where it stands
    // even with every value cut, one a person put partly off the screen, is only kept within
    // the area's width.) Runs after every change of a value's text and when the frame becomes
    // known; every value shows whole again as soon as there is room.
    void einpassen();
    // Makes the window as tall as its wrapped lines need at the width it has (a window
    // does not follow its contents' height for a width by itself, and the other controls
    // would be squeezed), within its screen's free height; gives back what it grew so
    // when they need less again. Runs at the end of einpassen, when the message line's
    // text changes and when the window's width changes.
    void hoeheEinpassen();
    // One hold more (an) or less (IAnsicht::anpassenAufhalten, Zusammen): einpassen waits while
    // many values change at once; the window is fitted when the last hold goes, if anything
    // changed meanwhile.
    void aufhalten(bool an) {
        if (an) {
            ++sammeln_;
        } else if (sammeln_ > 0 && --sammeln_ == 0 && einpassenFaellig_) {
            einpassen();
        }
    }
    // The width the window may take: its screen's free width less its frame.
    int verfuegbareBreite() const;
    // The width it may take from where its frame stands to the free area's right edge, less
    // its frame; no bound for a frame pulled onto the screen (the pull-in fits it there).
    int breiteBisZumRand() const;

    // The window's own colours (window/farben.h) for the palette it has now.
    void farbenAnwenden();

protected:
    void closeEvent(QCloseEvent* ereignis) override;
    // A new palette (a dark desktop theme chosen while the module runs) brings its colours.
    void changeEvent(QEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void werteBeobachten(Wertanzeige* anzeige);
    // The larger face of the title and the link's state, set once the start has run.
    void auszeichnen();
    QMargins rahmenJetzt() const;
    int randBreite() const;
    int mindestbreiteJetzt();
    QList<Wertanzeige*> werte() const;

    void rahmenAusgleichen();
    // Applies the placing rule to the frame as it stands now (its final size), and moves the
    // window there; `auchVerschoben`: also when it stands elsewhere (the window manager's
    // first framing).
    void nachziehen(bool auchVerschoben = false);
    // Fits the window again when a size it was given leaves its frame wider than its room.
    void zuBreitPruefen();

    Modul& m_;
    QPoint gewuenscht_;     // where the frame was asked to stand
    QPoint platz_;          // where it was put last
    QList<QPoint> gesetzt_; // every place it was put: the window's own moves, not a person's
    QMargins rahmen_;       // the frame's margins, once known
    bool rahmenBekannt_ = false;
    QTimer rahmenWarten_; // until the window manager's frame is known
    int rahmenVersuche_ = 0;
    bool rahmenOffen_ = false; // the frame is still to be set right
    bool minimieren_ = false;  // the iconic state is still to be asked of the window manager
    QList<Wertanzeige*> panels_;
    bool einpassenLaeuft_ = false;
    int zulaessig_ = QWIDGETSIZE_MAX; // the widest the last fit let the window be
    int nachgepasst_ = 0;             // fits in a row after sizes that left it wider
    bool nachpassenFaellig_ = false;  // such a fit is queued
    bool hoeheLaeuft_ = false;
    int gewachsen_ = 0; // the height hoeheEinpassen added to the window
    bool farbenLaufen_ = false;
    int sammeln_ = 0;               // holds (aufhalten)
    bool einpassenFaellig_ = false; // a change came while they held

    // Shows every tool tip of the application as plain text (window/klartext.h).
    Klartexttipps klartexttipps_;
};

} // namespace ostra
