// Builds the main window, and in debug mode the debug window, from the settings read at
// start-up, then adds the tray icon. Runs once, before the port is first opened.
#include "diagnostics/diagnose.h"
#include "foundation/listenfeld.h"
#include "foundation/zahlen.h"
#include "kontext/leitung.h"
#include "port/port.h"
#include "window/fenster.h"
#include "window/frm1.h"
#include "window/frm2.h"

#include <QLabel>

#include <array>
#include <cmath>
#include <optional>

namespace ostra {

namespace {

constexpr int kDebugFensterHoehe = 250; // pixels kept free above the main window for frm2

constexpr std::array<const char*, 5> kEndzeichen = {"03  ETX /ACOM", "09  Tabulator", "10  LineFeed",
                                                    "13  Return", "59  Semikolon"};
constexpr int kErsatzEintrag = 3; // "13  Return"
constexpr int kErsatzEndzeichen = 13;

struct Panel {
    const char* tipp;
    int breite;
};
constexpr std::array<Panel, 4> kPanels = {{{"Aktuelle Version", 300},
                                           {"Filter Teilnehmer", 70},
                                           {"Unterdrückung Zielrufnummer", 70},
                                           {"Befehle an TK-System", 150}}};

int Pixel(double twips, double twipsProPixel) {
    return static_cast<int>(std::lround(twips / twipsProPixel));
}

// The code in two digits with a leading zero and a blank: 3 gives "03 ".
QString EndzeichenPraefix(int code) {
    const QString ziffern =
        QStringLiteral("%1").arg(std::abs(static_cast<long long>(code)), 2, 10, QLatin1Char('0'));
    return (code < 0 ? QStringLiteral("-") : QString()) + ziffern + QStringLiteral(" ");
}

// First entry whose text begins with `praefix`, searched from the one after entry 0 and
// wrapping round to it; -1 when none.
int EintragSuchen(const QComboBox& liste, const QString& praefix) {
    const int anzahl = liste.count();
    for (int i = 1; i <= anzahl; ++i) {
        const int index = i % anzahl;
        if (liste.itemText(index).startsWith(praefix, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

} // namespace

void Formular_Aufbau(Fenster& fenster, double) {
    Modul& m = fenster.m;
    Einstellungen& s = m.s;
    const double tppX = m.d.umgebung->twipsProPixelX();
    const double tppY = m.d.umgebung->twipsProPixelY();

    // 1. The debug window opens at the top of the screen; keep the main window below it.
    if (s.Debug && s.StartY / tppY < kDebugFensterHoehe)
        s.StartY = GanzeZahl(kDebugFensterHoehe * tppY);

    // 2. StartX and StartY are where the frame stands, title bar included.
    fenster.frm1 = std::make_unique<Frm1>(m);
    Frm1& f = *fenster.frm1;
    Ui::frm1& ui = f.ui;
    // Each value set below would fit the window anew; it is fitted once, after the last.
    std::optional<Zusammen> zusammen(std::in_place, fenster);
    f.platzieren(QPoint(Pixel(s.StartX, tppX), Pixel(s.StartY, tppY)));

    // 3.
    ui.frm1_List1->setVisible(false);

    // 5. to 8.
    for (QWidget* w : {static_cast<QWidget*>(ui.frm1_Option1), static_cast<QWidget*>(ui.frm1_Option2),
                       static_cast<QWidget*>(ui.frm1_Option3), static_cast<QWidget*>(ui.frm1_Option4),
                       static_cast<QWidget*>(ui.frm1_Text25), static_cast<QWidget*>(ui.frm1_Text26),
                       static_cast<QWidget*>(ui.frm1_Edit1)})
        w->setEnabled(!s.Optionen);
    ui.frm1_Combo1->setEnabled(false);
    m.leitung->ackKnopfSetzen();
    ui.frm1_cmd5->setVisible(s.Debug);

    // 9. setChecked does not emit `clicked`, so the option handlers do not run and nothing
    // is written back; the settings keep the values just read.
    ui.frm1_Option1->setChecked(s.Hinweiston);
    ui.frm1_Option2->setChecked(s.NurZahlen);
    ui.frm1_Option3->setChecked(s.AutomReset);

    // 10.
    f.panelHinzufuegen(QStringLiteral("Kolmar V") + m.l.Version.left(4));
    f.panelHinzufuegen(QStringLiteral("Filter: 0"));
    f.panelHinzufuegen(QStringLiteral("ZielNr: ") + QString::number(s.Behoerde));
    f.panelHinzufuegen(QStringLiteral("Keine Befehle..."));
    for (int n = 1; n <= 4; ++n)
        f.panelBreite(n, kPanels[n - 1].breite);
    for (int n = 1; n <= 4; ++n)
        f.panel(n)->setToolTip(QString::fromUtf8(kPanels[n - 1].tipp));
    for (int n = 1; n <= 4; ++n)
        f.panelVertieft(n);
    f.panelFuellend(1);

    // 11., 12. setCurrentIndex does not emit `activated`: frm1_Combo1_Click does not run.
    for (const char* eintrag : kEndzeichen)
        ui.frm1_Combo1->addItem(QString::fromLatin1(eintrag));
    int index = EintragSuchen(*ui.frm1_Combo1, EndzeichenPraefix(s.Endzeichen));
    if (index < 0) {
        index = kErsatzEintrag;
        s.Endzeichen = kErsatzEndzeichen; // for this run only; the settings file keeps its value
    }
    ui.frm1_Combo1->setCurrentIndex(index);

    // 13. to 16.
    ui.frm1_Edit1->setText(QString::number(s.Laenge));
    ui.frm1_Text2->setText(QStringLiteral(": COM") + ListenFeld(1, s.ComDaten) + QStringLiteral(" mit ") +
                           ListenFeld(2, s.ComDaten) + QStringLiteral(",") + ListenFeld(3, s.ComDaten));
    if (m.d.seriell)
        fenster.parameterTippSetzen(
            m.d.seriell->geraetBeschreiben(QStringLiteral("com") + ListenFeld(1, s.ComDaten)));
    ui.frm1_Text4->setText(
        TextLaenge(m, 1, 205, QStringLiteral(": ") + s.EmpfangsPfad.anzeige() + s.MonatsDatei));
    ui.frm1_cmd1->setFocus();
    zusammen.reset();
    // 4., and the window shown as loaded: nothing draws it before the event loop runs, so it
    // is shown with every control set and laid out once here, and once more when its title
    // gets its larger face in the loop's first turn (Frm1::auszeichnen). On X11 a window
    // minimised before it is shown comes up normal: the iconic state is asked of the window
    // manager once the window is there.
    if (s.Minimiert)
        f.minimiertZeigen();
    else
        f.show();

    // 17.
    if (s.Debug) {
        fenster.frm2 = std::make_unique<Frm2>(m);
        Frm2& d = *fenster.frm2;
        d.move(0, 0);
        d.resize(s.BildschirmBreite - 5, d.height());
        d.ui.frm2_list1->resize(s.BildschirmBreite - 17, d.ui.frm2_list1->height());
        d.show();
        f.raise();
        f.activateWindow();
    }

    // 18. Without a notification area the module runs on without an icon.
    TrayIcon_Add(fenster, f.fensterHandle(), 1, f.frm1_iml1.value(0), Fenster::TrayTipp);

    // 19. The debug log holds the lines of this run only.
    if (s.Debug)
        DebugLogBeginnen(m);
}

} // namespace ostra
