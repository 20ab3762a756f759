/*
 * Checks where Fensterplatz puts a window, given the wished frame, the list of screens and the
 * height of the title bar. The table runs one frame size against one or two screens and compares
 * the returned top left corner; the later tests take a frame larger than the screen, no usable
 * screen, and a title bar of height 0. The expected points are worked out from the constants
 * below.
 */
#include "foundation/fensterplatz.h"

#include <gtest/gtest.h>

#include <climits>

namespace ostra {
namespace {

// One 1280 x 1024 screen, and beside it on the right a second one of 1920 x 1080 that stands
// 100 pixels lower; a frame of 612 x 424 with a title bar of 20.
const QRect kLinks(0, 0, 1280, 1024);
// Covers x 1280 to 3199 and y 100 to 1179, so 3200 - kBreite = 2588 is the last left edge at which
// the frame still fits.
const QRect kRechts(1280, 100, 1920, 1080);
constexpr int kBreite = 612;
constexpr int kHoehe = 424;
constexpr int kTitel = 20;

TEST(Fensterplatz, KeepsAReachableTitleBarAndPullsAnyOtherOntoTheNearestScreen) {
    struct Fall {
        const char* was;
        QPoint gewuenscht;
        QList<QRect> schirme;
        QPoint ergebnis;
    };
    const QList<QRect> einer{kLinks};
    const QList<QRect> zwei{kLinks, kRechts};
    // A reachable title bar leaves the point as wished. Otherwise the frame is moved just far
    // enough to lie on the screen: x 2000 on one screen becomes 1280 - 612 = 668 while y 300
    // stays. At the bottom, y 1004 still shows all 20 title lines, but 1005 pulls the whole frame
    // up to 1024 - 424 = 600.
    const Fall faelle[] = {
        {"the default position", {1, 1}, einer, {1, 1}},
        {"the corner", {0, 0}, einer, {0, 0}},
        {"in the middle", {200, 300}, einer, {200, 300}},
        {"title bar one pixel above the screen", {200, -1}, einer, {200, 0}},
        {"title bar above the screen", {200, -19}, einer, {200, 0}},
        {"far above and left", {-5000, -5000}, einer, {0, 0}},
        {"a grip of the title bar on the left edge stays",
         {-(kBreite - kGriff), 50},
         einer,
         {-(kBreite - kGriff), 50}},
        {"less than a grip on the left edge", {-(kBreite - kGriff) - 1, 50}, einer, {0, 50}},
        {"a grip on the right edge stays", {1280 - kGriff, 50}, einer, {1280 - kGriff, 50}},
        {"less than a grip on the right edge", {1280 - kGriff + 1, 50}, einer, {1280 - kBreite, 50}},
        {"title bar just on the bottom edge stays", {100, 1024 - kTitel}, einer, {100, 1024 - kTitel}},
        {"title bar one pixel below the bottom", {100, 1024 - kTitel + 1}, einer, {100, 1024 - kHoehe}},
        {"beyond the screen", {3000, 2000}, einer, {1280 - kBreite, 1024 - kHoehe}},
        {"on a screen that is no longer there", {2000, 300}, einer, {1280 - kBreite, 300}},
        {"on the second screen", {2000, 300}, zwei, {2000, 300}},
        {"above the second screen, which stands lower", {2000, 50}, zwei, {2000, 100}},
        {"spanning both screens, title bar reachable on the first", {1000, 50}, zwei, {1000, 50}},
        {"beyond the second screen", {5000, 300}, zwei, {3200 - kBreite, 300}},
        {"the extremes of a stored number", {INT_MIN / 2, INT_MAX / 2}, einer, {0, 1024 - kHoehe}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(Fensterplatz(QRect(f.gewuenscht, QSize(kBreite, kHoehe)), f.schirme, kTitel), f.ergebnis)
            << f.was;
}

TEST(Fensterplatz, AWindowLargerThanTheScreenKeepsItsTitleBarAtTheTopLeft) {
    // Aligning the right edges would give x = 1280 - 2000 = -720; the top left corner wins
    // instead, so the title bar starts on the screen.
    EXPECT_EQ(Fensterplatz(QRect(-40, -40, 2000, 1500), {kLinks}, kTitel), QPoint(0, 0));
    // Left alone although most of the frame hangs over the edges: the title bar lies at y 900 to
    // 919 with 380 pixels of its width in view.
    EXPECT_EQ(Fensterplatz(QRect(900, 900, 2000, 1500), {kLinks}, kTitel), QPoint(900, 900));
}

TEST(Fensterplatz, WithoutScreensOrTitleBarItStillAnswers) {
    // With no screen, or just an empty rectangle as below, there is nothing to pull towards, so
    // the wished point comes back unchanged.
    EXPECT_EQ(Fensterplatz(QRect(-30, -30, kBreite, kHoehe), {}, kTitel), QPoint(-30, -30));
    EXPECT_EQ(Fensterplatz(QRect(-30, -30, kBreite, kHoehe), {QRect()}, kTitel), QPoint(-30, -30));
    // Without a frame the window's own top line is what must be on the screen.
    EXPECT_EQ(Fensterplatz(QRect(10, -1, kBreite, kHoehe), {kLinks}, 0), QPoint(10, 0));
    EXPECT_EQ(Fensterplatz(QRect(10, 0, kBreite, kHoehe), {kLinks}, 0), QPoint(10, 0));
}

} // namespace
} // namespace ostra
