// Renders the main window and the debug window as a fresh installation shows them, to
// <build>/bilder/frm1.png and frm2.png, and checks that the main window's layout holds:
// compact, every control inside the window, no caption cut off.
#include "window/aufbau.h"

#include "foundation/datumzeit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

namespace ostra {
namespace {

const QString kBilder = QStringLiteral(OSTRA_BAU "/bilder");

// A fresh installation started on a working link.
struct Gestartet : test::TestModul {
    Fenster fenster{m};
    explicit Gestartet(bool debug, bool portDa = true) {
        m.ansicht = &fenster;
        if (!portDa)
            seriell.vorhanden.clear();
        Init_Einstellungen(m);
        m.l.Version = ProgrammVersion();
        m.s.Debug = debug;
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

// The debug window with an error report, which stands on its lines in one entry.
TEST(Bild, DebugWindowWithAnErrorReport) {
    Gestartet t(true);
    Fehlermeldung(t.m, QStringLiteral("|DatenInOut|1|"), Fehler{5, QStringLiteral("Zugriff verweigert")});
    DebugLog(t.m, QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"));
    Frm2& d = *t.fenster.frm2;
    d.resize(664, d.height());
    d.ui.frm2_list1->resize(652, d.ui.frm2_list1->height());
    QApplication::processEvents();
    ASSERT_TRUE(Speichern(d, QStringLiteral("frm2_bericht.png")));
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
}

} // namespace
} // namespace ostra
