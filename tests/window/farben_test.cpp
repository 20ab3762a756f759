// The main window's own colours, worked out from a palette: every text stands out from its
// background as body text should (4.5 : 1), also on palettes between light and dark, where
// the state's hue at its usual lightness does not.
#include "window/farben.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

QPalette Palette(const char* fenster, const char* schrift) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(fenster));
    p.setColor(QPalette::WindowText, QColor(schrift));
    return p;
}

TEST(Farben, EveryTextOfEveryLookStandsOutOnAnyPalette) {
    const struct {
        const char* name;
        QPalette palette;
    } faelle[] = {
        {"light", Palette("#efefef", "#000000")},
        {"dark", Palette("#2b2b2b", "#ffffff")},
        {"mid grey, black text", Palette("#8c8c8c", "#000000")},
        {"mid grey, white text", Palette("#6e6e6e", "#ffffff")},
        {"dark blue", Palette("#1d2a3a", "#d0d8e0")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const QColor fenster = f.palette.color(QPalette::Window);
        EXPECT_GE(Kontrast(Nebentext(f.palette), fenster), 4.5) << "captions";
        for (const char* art : {"", "aktiv", "fehler", "aus", "warnung"}) {
            const Aussehen a = AussehenFuer(f.palette, QLatin1String(art));
            EXPECT_GE(Kontrast(a.text, a.feld), 4.5)
                << art << ": " << a.text.name().toStdString() << " on " << a.feld.name().toStdString();
            EXPECT_GE(Kontrast(a.neben, a.feld), 4.5) << art << ": caption";
        }
    }
}

} // namespace
} // namespace ostra
