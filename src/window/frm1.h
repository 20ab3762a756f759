// The main window. Its controls come from frm1.ui under their own names
// (ui.frm1_Text20, ui.frm1_cmd3 ...); the status bar panels, the timers, the hidden filter
// list's model and the image list are members here. Every event goes to its handler
// procedure (serial/leitung.h, startup/start.h); the window holds no logic of its own.
// Only window code sees this class: the logic talks to the view (window/fenster.h).
#pragma once

#include "diagnostics/filterliste.h"
#include "kontext/modul.h"
#include "ui_frm1.h"
#include "window/zeitgeber.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>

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

    Zeitgeber frm1_Timer1; // daily reset, once a minute
    Zeitgeber frm1_Timer2; // receive poll

    FilterListe frm1_List1_Eintraege; // behind the hidden filter list frm1_List1
    QList<QIcon> frm1_iml1;           // image list; the first image is the tray icon

    // The window's handle, as tray icon and message boxes name it.
    quintptr fensterHandle() const { return reinterpret_cast<quintptr>(this); }

    // Keeps the window within its screen: while the window would be wider, the widest value
    // (a field or a panel) is shortened by the excess. Runs after every change of a value's
    // text; every value shows whole again as soon as there is room.
    void einpassen();
    // The width the window may take: its screen's free width less its frame.
    int verfuegbareBreite() const;

protected:
    void closeEvent(QCloseEvent* ereignis) override;

private:
    void werteBeobachten(Wertanzeige* anzeige);
    int mindestbreiteJetzt();
    QList<Wertanzeige*> werte() const;

    Modul& m_;
    QList<Wertanzeige*> panels_;
    bool einpassenLaeuft_ = false;
};

} // namespace ostra
