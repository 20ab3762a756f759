// Renders the main window and the debug window as a fresh installation shows them, to
// <build>/bilder/frm1.png and frm2.png, and checks what the pictures show: the main window
// compact, every control inside it, no caption cut off; the debug window's entries on their
// lines.
#include "window/aufbau.h"

#include "foundation/datumzeit.h"
#include "window/farben.h"
#include "window/statuszeile.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace ostra {
namespace {

const QString kBilder = QStringLiteral(OSTRA_BAU "/bilder");

// A fresh installation started on a working link.
struct Gestartet : test::TestModul {
    Fenster fenster{m};
    // `comDaten`: in place of the setting read.
    explicit Gestartet(bool debug, bool portDa = true, const QString& comDaten = QString()) {
        m.ansicht = &fenster;
        if (!portDa)
            seriell.vorhanden.clear();
        Init_Einstellungen(m);
        m.l.Version = ProgrammVersion();
        m.s.Debug = debug;
        if (!comDaten.isEmpty())
            m.s.ComDaten = comDaten;
        Formular_Aufbau(fenster, 0);
        Schnittstelle(m, 1);
        QApplication::processEvents();
    }
};

bool Speichern(QWidget& fenster, const QString& name) {
    QDir().mkpath(kBilder);
    return fenster.grab().save(kBilder + QStringLiteral("/") + name);
}

TEST(Bild, MainWindowIsCompactAndShowsEveryCaptionWhole) {
    Gestartet t(false);
    Frm1& f = *t.fenster.frm1;
    ASSERT_TRUE(Speichern(f, QStringLiteral("frm1.png")));

    EXPECT_LE(f.width(), 720);
    EXPECT_LE(f.height(), 480);
    EXPECT_EQ(f.ui.frm1_Text20->text(), QStringLiteral("COM1 aktiv..."));
    const QRect innen = f.rect();
    for (QWidget* w : f.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^frm1_")))) {
        if (w->isHidden() || !w->isVisibleTo(&f))
            continue;
        const QRect lage(w->mapTo(&f, QPoint(0, 0)), w->size());
        EXPECT_TRUE(innen.contains(lage)) << w->objectName().toStdString();
        auto* label = qobject_cast<QLabel*>(w);
        if (label && !label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_GE(label->width(), label->sizeHint().width())
                << w->objectName().toStdString() << " is cut off";
        }
    }
    // The link's state is what a person looks for first.
    EXPECT_GT(f.ui.frm1_Text20->font().pointSizeF(), f.font().pointSizeF());
}

TEST(Bild, MainWindowAfterAFailedOpen) {
    Gestartet t(false, false);
    EXPECT_EQ(t.fenster.frm1->ui.frm1_Text20->text(), QStringLiteral("COM1 Fehler..."));
    ASSERT_TRUE(Speichern(*t.fenster.frm1, QStringLiteral("frm1_fehler.png")));
}

TEST(Bild, DebugWindowWithItsFirstLines) {
    Gestartet t(true);
    ASSERT_NE(t.fenster.frm2, nullptr);
    DebugLog(t.m, QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"));
    Frm2& d = *t.fenster.frm2;
    d.resize(664, d.height()); // the picture at its stored size, not across a whole screen
    d.ui.frm2_list1->resize(652, d.ui.frm2_list1->height());
    ASSERT_TRUE(Speichern(d, QStringLiteral("frm2.png")));
    EXPECT_EQ(d.ui.frm2_list1->count(), 3);
    EXPECT_TRUE(d.ui.frm2_list1->text(0).startsWith(DatumText(t.uhr.heute())));
    ASSERT_TRUE(Speichern(*t.fenster.frm1, QStringLiteral("frm1_debug.png")));
}

// The pixel rows of `bereich` in `bild` that hold ink, as runs [first, last]: a row holds ink
// where a pixel differs from the row's background, taken at the area's right end (no text
// reaches there).
std::vector<std::pair<int, int>> Tintenzeilen(const QImage& bild, const QRect& bereich) {
    std::vector<std::pair<int, int>> laeufe;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y) {
        const QRgb grund = bild.pixel(bereich.right() - 1, y);
        bool tinte = false;
        for (int x = bereich.left(); x < bereich.right() - 1 && !tinte; ++x)
            tinte = bild.pixel(x, y) != grund;
        if (!tinte)
            continue;
        if (!laeufe.empty() && laeufe.back().second == y - 1)
            laeufe.back().second = y;
        else
            laeufe.emplace_back(y, y);
    }
    return laeufe;
}

// The debug window with an error report: the report stands on its lines in its one entry,
// the empty lines between them blank, and the line after it below it, on its own two lines.
TEST(Bild, DebugWindowWithAnErrorReport) {
    Gestartet t(true);
    Fehlermeldung(t.m, QStringLiteral("|DatenInOut|1|"), Fehler{5, QStringLiteral("Zugriff verweigert")});
    DebugLog(t.m, QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"));
    Frm2& d = *t.fenster.frm2;
    d.resize(664, d.height());
    d.ui.frm2_list1->resize(652, d.ui.frm2_list1->height());
    QApplication::processEvents();
    ASSERT_TRUE(Speichern(d, QStringLiteral("frm2_bericht.png")));

    Protokollliste& liste = *d.ui.frm2_list1;
    ASSERT_EQ(liste.count(), 4) << "two lines of the open, the report, the command";
    const QModelIndex bericht = liste.model()->index(2, 0);
    const QModelIndex befehl = liste.model()->index(3, 0);
    const QRect berichtRect = liste.visualRect(bericht);
    const QRect befehlRect = liste.visualRect(befehl);
    ASSERT_TRUE(liste.viewport()->rect().contains(berichtRect.united(befehlRect))) << "both in view";
    const QImage bild = liste.viewport()->grab().toImage();
    const int zeile = liste.fontMetrics().lineSpacing();

    // "<date> <time>  Routine: DatenInOut", "", "Wert: 1", "", "Fehler: Zugriff verweigert (5)"
    const auto laeufe = Tintenzeilen(bild, berichtRect);
    ASSERT_EQ(laeufe.size(), 3u) << "three lines of text in the report's entry";
    for (size_t i = 1; i < laeufe.size(); ++i) {
        const int luecke = laeufe[i].first - laeufe[i - 1].second;
        EXPECT_GE(luecke, zeile) << "an empty line before line " << 2 * i + 1;
        EXPECT_LE(luecke, 3 * zeile);
    }
    for (const auto& [oben, unten] : laeufe)
        EXPECT_LE(unten - oben, zeile) << "each run is one line of text, not lines drawn over each other";

    const auto befehlLaeufe = Tintenzeilen(bild, befehlRect);
    ASSERT_EQ(befehlLaeufe.size(), 2u) << "the command and its result, on two lines";
    EXPECT_GT(befehlLaeufe.front().first, laeufe.back().second) << "below the report";
}

// Texts at their limits: every panel whole, the Parameter line of a 254-character ComDaten
// shortened, and the window within its screen.
TEST(Bild, MainWindowWithLongTextsStaysOnItsScreen) {
    test::TestModul t;
    Fenster fenster{t.m};
    t.m.ansicht = &fenster;
    Init_Einstellungen(t.m);
    t.m.l.Version = ProgrammVersion();
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1") + QString(241, QLatin1Char('x')) + QStringLiteral("|");
    t.m.s.Behoerde = -2147483647 - 1;
    Formular_Aufbau(fenster, 0);
    Schnittstelle(t.m, 1);
    fenster.panelSetzen(2, QStringLiteral("Filter: 1000000"));
    QApplication::processEvents();
    Frm1& f = *fenster.frm1;
    ASSERT_TRUE(Speichern(f, QStringLiteral("frm1_lang.png")));
    EXPECT_LE(f.frameGeometry().width(), f.screen()->availableGeometry().width());
    EXPECT_EQ(f.panel(3)->text(), QStringLiteral("ZielNr: -2147483648"));
    for (int n = 1; n <= 4; ++n)
        EXPECT_GE(f.panel(n)->width(), f.panel(n)->sizeHint().width()) << "panel " << n;
    // The notice wraps to several lines: the window is as tall as that needs, and no control
    // is squeezed below its height or drawn over its neighbour.
    for (QWidget* w : {static_cast<QWidget*>(f.ui.frm1_Edit1), static_cast<QWidget*>(f.ui.frm1_Combo1),
                       static_cast<QWidget*>(f.ui.frm1_Option4), static_cast<QWidget*>(f.ui.frm1_Option3)})
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    const QRect liste(f.ui.frm1_Combo1->mapTo(&f, QPoint()), f.ui.frm1_Combo1->size());
    const QRect gesperrt(f.ui.frm1_Option4->mapTo(&f, QPoint()), f.ui.frm1_Option4->size());
    EXPECT_FALSE(liste.intersects(gesperrt)) << "the end-character list stands over its lock";
    EXPECT_GE(f.ui.frm1_Meldung->height(), f.ui.frm1_Meldung->heightForWidth(f.ui.frm1_Meldung->width()));
    EXPECT_LE(f.frameGeometry().height(), f.screen()->availableGeometry().height());
    // A short notice gives the height back; the long one takes it again.
    const int lang = f.height();
    const QString notiz = f.ui.frm1_Meldung->text();
    f.ui.frm1_Meldung->setText(QStringLiteral("kurz"));
    QApplication::processEvents();
    EXPECT_LT(f.height(), lang);
    EXPECT_GE(f.ui.frm1_Combo1->height(), f.ui.frm1_Combo1->minimumSizeHint().height());
    f.ui.frm1_Meldung->setText(notiz);
    QApplication::processEvents();
    EXPECT_EQ(f.height(), lang);
}

// A desktop's dark theme for one test: the application's palette, and back at the end.
struct DunklesThema {
    QPalette vorher = QApplication::palette();
    DunklesThema() {
        QPalette p;
        const QColor fenster(0x2d, 0x2d, 0x30), feld(0x1e, 0x1e, 0x1e), schrift(0xe6, 0xe6, 0xe6);
        for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(gruppe, QPalette::Window, fenster);
            p.setColor(gruppe, QPalette::WindowText, schrift);
            p.setColor(gruppe, QPalette::Base, feld);
            p.setColor(gruppe, QPalette::AlternateBase, fenster);
            p.setColor(gruppe, QPalette::Text, schrift);
            p.setColor(gruppe, QPalette::Button, QColor(0x3c, 0x3c, 0x40));
            p.setColor(gruppe, QPalette::ButtonText, schrift);
            p.setColor(gruppe, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
            p.setColor(gruppe, QPalette::HighlightedText, Qt::black);
            p.setColor(gruppe, QPalette::ToolTipBase, feld);
            p.setColor(gruppe, QPalette::ToolTipText, schrift);
        }
        p.setColor(QPalette::Disabled, QPalette::Window, fenster);
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(p);
    }
    ~DunklesThema() { QApplication::setPalette(vorher); }
};

// What a part of a picture shows: its most frequent colour (the background) and the colour
// that stands out most from it (the strokes of the text).
struct Farbpaar {
    QColor grund;
    QColor text;
};
Farbpaar FarbenIn(const QImage& bild, const QRect& stelle) {
    QHash<QRgb, int> anzahl;
    const QRect r = stelle & bild.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++anzahl[bild.pixel(x, y)];
    Farbpaar f;
    int meiste = -1;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        if (it.value() > meiste) {
            meiste = it.value();
            f.grund = QColor(it.key());
        }
    double weiteste = 0;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        if (Kontrast(QColor(it.key()), f.grund) > weiteste) {
            weiteste = Kontrast(QColor(it.key()), f.grund);
            f.text = QColor(it.key());
        }
    return f;
}

QRect Stelle(const QWidget& fenster, const QWidget& w) {
    return QRect(w.mapTo(&fenster, w.contentsRect().topLeft()), w.contentsRect().size());
}

// Every text of the main window, as the picture shows it, stands out from its background as
// body text should (4.5 : 1), on a light and on a dark palette, in each state of the link.
void JederTextLesbar(const QString& name, const QString& bild, Gestartet& t) {
    Frm1& f = *t.fenster.frm1;
    QApplication::processEvents();
    ASSERT_TRUE(Speichern(f, bild));
    const QImage aufnahme = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int geprueft = 0;
    for (QLabel* label : f.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&f) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const Farbpaar farben = FarbenIn(aufnahme, Stelle(f, *label));
        EXPECT_GE(Kontrast(farben.text, farben.grund), 4.5)
            << name.toStdString() << ": " << label->objectName().toStdString() << " \""
            << label->text().toStdString() << "\" " << farben.text.name().toStdString() << " on "
            << farben.grund.name().toStdString();
        ++geprueft;
    }
    EXPECT_GT(geprueft, 15) << name.toStdString();
    // The status box is tinted from the palette the window has now, in its state's hue.
    const QWidget& kasten = *f.ui.frm1_Statusfeld;
    EXPECT_EQ(FarbenIn(aufnahme, Stelle(f, kasten)).grund.name(),
              AussehenFuer(f.palette(), kasten.property("zustand").toString()).feld.name())
        << name.toStdString() << ": the status box";
    // The captions stand back: grey, less strong than the window's own text would be.
    const double voll =
        Kontrast(f.palette().color(QPalette::WindowText), f.palette().color(QPalette::Window));
    for (const QLabel* beschriftung : {f.ui.frm1_Text12, f.ui.frm1_text1, f.ui.frm1_Text3, f.ui.frm1_Text5,
                                       f.ui.frm1_Text7, f.ui.frm1_Text11, f.ui.frm1_Text13}) {
        const Farbpaar farben = FarbenIn(aufnahme, Stelle(f, *beschriftung));
        EXPECT_LT(Kontrast(farben.text, farben.grund), voll - 1.0)
            << name.toStdString() << ": " << beschriftung->objectName().toStdString() << " "
            << farben.text.name().toStdString() << " on " << farben.grund.name().toStdString();
    }
}

TEST(Bild, EveryTextStandsOutOnALightAndOnADarkPalette) {
    {
        Gestartet hell(false);
        JederTextLesbar(QStringLiteral("light, open"), QStringLiteral("frm1_hell.png"), hell);
    }
    {
        Gestartet hell(false, false);
        JederTextLesbar(QStringLiteral("light, failed"), QStringLiteral("frm1_hell_fehler.png"), hell);
    }
    DunklesThema dunkel;
    {
        Gestartet t(false);
        ASSERT_LT(t.fenster.frm1->palette().color(QPalette::Window).lightness(), 80)
            << "the dark palette is in use";
        JederTextLesbar(QStringLiteral("dark, open"), QStringLiteral("frm1_dunkel.png"), t);
    }
    {
        Gestartet t(false, false);
        JederTextLesbar(QStringLiteral("dark, failed"), QStringLiteral("frm1_dunkel_fehler.png"), t);
    }
}

// A palette that changes while the module runs (a dark theme chosen) brings its colours.
TEST(Bild, ANewPaletteWhileTheModuleRunsBringsItsColours) {
    Gestartet t(false);
    DunklesThema dunkel;
    JederTextLesbar(QStringLiteral("dark, changed while running"), QStringLiteral("frm1_dunkel_danach.png"),
                    t);
}

// A definition the port did not take: the link is open (the status line says so), and the
// message line under it stands out in a warning look, a warm band of its own, also on a
// dark palette; a plain notice has no such look.
TEST(Bild, ADefinitionNotTakenShowsTheMessageLineInAWarningLook) {
    for (const bool dunkel : {false, true}) {
        SCOPED_TRACE(dunkel ? "dark" : "light");
        std::optional<DunklesThema> thema;
        if (dunkel)
            thema.emplace();
        Gestartet t(false, true, QStringLiteral("|1|9600|x,8,1|"));
        Frm1& f = *t.fenster.frm1;
        Meldungszeile& meldung = *f.ui.frm1_Meldung;
        ASSERT_EQ(f.ui.frm1_Text20->text(), QStringLiteral("COM1 aktiv..."));
        ASSERT_EQ(meldung.text(), QStringLiteral("Parameter nicht übernommen: 9600,x,8,1"));
        QApplication::processEvents();
        ASSERT_TRUE(Speichern(f, dunkel ? QStringLiteral("frm1_warnung_dunkel.png")
                                        : QStringLiteral("frm1_warnung.png")));
        const QImage bild = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Farbpaar zeile = FarbenIn(bild, QRect(meldung.mapTo(&f, QPoint(0, 0)), meldung.size()));
        const Farbpaar kasten = FarbenIn(
            bild, QRect(f.ui.frm1_Statusfeld->mapTo(&f, QPoint(0, 0)), f.ui.frm1_Statusfeld->size()));
        EXPECT_GE(Kontrast(zeile.text, zeile.grund), 4.5);
        EXPECT_NE(zeile.grund, kasten.grund) << "a band of its own, not the open link's green";
        const int ton = zeile.grund.hslHue();
        EXPECT_TRUE(ton >= 15 && ton <= 50)
            << "warm, an amber: hue " << ton << " " << zeile.grund.name().toStdString();
        EXPECT_GT(zeile.grund.hslSaturation(), 30);

        // A notice in its place has the plain look again.
        t.fenster.hinweisZeigen(QStringLiteral("Die Hilfe lässt sich nicht öffnen"));
        QApplication::processEvents();
        const QImage danach = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(FarbenIn(danach, QRect(meldung.mapTo(&f, QPoint(0, 0)), meldung.size())).grund,
                  kasten.grund);
    }
}

} // namespace
} // namespace ostra
