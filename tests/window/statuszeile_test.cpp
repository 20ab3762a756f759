#include "window/aufbau.h"

#include "window/statuszeile.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Statuszeile, NamesTheStateItsTextShows) {
    const std::pair<const char*, const char*> faelle[] = {
        {"COM1 aktiv...", "aktiv"},
        {"COM12 aktiv...", "aktiv"},
        {"ACK gesendet.", "aktiv"},
        {"COM1 Fehler...", "fehler"},
        {"COM Fehler...", "fehler"},
        {"COM1 ACK nicht gesendet!", "fehler"},
        {"COM1 inaktiv!", "aus"},
        {"COM1 Reset...", "aus"},
        {"", ""},
        {"Schnittstelle wird geöffnet...", ""},
        {"aktiv", ""},
        {"COM1 aktiv", ""},
    };
    for (const auto& [text, zustand] : faelle)
        EXPECT_EQ(Statuszeile::Zustand(QString::fromUtf8(text)), QString::fromLatin1(zustand)) << text;
}

TEST(Statuszeile, ColoursTheLineAndItsFrameByTheState) {
    test::AufbauModul t;
    t.bauen();
    Statuszeile* zeile = t.ui().frm1_Text20;
    QWidget* rahmen = zeile->parentWidget();
    auto farbe = [&](const char* text) {
        zeile->setText(QString::fromLatin1(text));
        EXPECT_EQ(zeile->text(), QString::fromLatin1(text));
        EXPECT_EQ(rahmen->property("zustand"), zeile->property("zustand"));
        return zeile->palette().color(QPalette::WindowText);
    };
    const QColor aktiv = farbe("COM1 aktiv...");
    const QColor fehler = farbe("COM1 Fehler...");
    const QColor aus = farbe("COM1 inaktiv!");
    EXPECT_NE(aktiv, fehler);
    EXPECT_NE(aktiv, aus);
    EXPECT_NE(fehler, aus);
    EXPECT_GT(fehler.red(), fehler.green());
    EXPECT_GT(aktiv.green(), aktiv.red());
    EXPECT_EQ(farbe("COM1 aktiv..."), aktiv);
}

} // namespace
} // namespace ostra
