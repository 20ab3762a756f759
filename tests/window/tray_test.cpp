#include "window/aufbau.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace ostra {
namespace {

const QString kTipp = QStringLiteral("Ostra Empfang für Kolmar");

// A notification area may come later (an autostart race, a panel restarted): the icon is
// kept, shown once the start is through, and the area takes it when it comes.
TEST(Tray, WithoutANotificationAreaTheIconIsKeptForOneThatComesLater) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    test::AufbauModul t;
    t.bauen(); // the start's add
    const quintptr fenster = t.fenster.frm1->fensterHandle();
    ASSERT_EQ(t.fenster.trayIcons.size(), 1u);
    EXPECT_FALSE(t.fenster.trayIcons.at({fenster, 1})->isVisible())
        << "shown in the next turn of the event loop";
    EXPECT_EQ(t.fenster.trayIcons.at({fenster, 1})->qt(), nullptr)
        << "the desktop is asked for its notification area only then";
    EXPECT_EQ(t.fenster.trayIcons.at({fenster, 1})->toolTip(), kTipp);
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.fenster.trayIcons.at({fenster, 1})->isVisible());
    EXPECT_EQ(t.fenster.trayIcons.at({fenster, 1})->toolTip(), kTipp);
    EXPECT_EQ(TrayIcon_Add(t.fenster, fenster, 1, t.fenster.frm1->frm1_iml1.value(0), kTipp), 0);
    EXPECT_EQ(t.fenster.trayIcons.size(), 1u);
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 1), 1);
    EXPECT_TRUE(t.fenster.trayIcons.empty());
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 1), 0);
}

TEST(Tray, AnIconIsKnownByItsWindowAndNumber) {
    test::AufbauModul t;
    t.bauen();
    const quintptr fenster = t.fenster.frm1->fensterHandle();
    // As an add on a desktop with a notification area leaves it.
    t.fenster.trayIcons[{fenster, 1}] = std::make_unique<TraySymbol>(QIcon(), kTipp);
    EXPECT_EQ(TrayIcon_Add(t.fenster, fenster, 1, QIcon(), kTipp), 0); // never twice
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 2), 0);
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster + 1, 1), 0);
    EXPECT_EQ(t.fenster.trayIcons.size(), 1u);
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 1), 1);
    EXPECT_TRUE(t.fenster.trayIcons.empty());
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 1), 0);
}

// A quiet exit takes the icon away; when no end follows, it comes back with the link's tip.
TEST(Tray, TheIconTheQuietExitTookComesBackWithTheLinksTip) {
    test::AufbauModul t;
    t.bauen();
    Schnittstelle(t.m, 1);
    t.fenster.trayEntfernen();
    ASSERT_TRUE(t.fenster.trayIcons.empty());
    t.fenster.trayZeigen();
    QCoreApplication::processEvents();
    const quintptr fenster = t.fenster.frm1->fensterHandle();
    ASSERT_EQ(t.fenster.trayIcons.size(), 1u);
    EXPECT_TRUE(t.fenster.trayIcons.at({fenster, 1})->isVisible());
    EXPECT_EQ(t.fenster.trayIcons.at({fenster, 1})->toolTip(), kTipp + QStringLiteral("\nCOM1 aktiv..."));
    t.fenster.trayZeigen(); // never twice
    EXPECT_EQ(t.fenster.trayIcons.size(), 1u);
}

// Needs a desktop with a notification area: run the window tests on X with a tray host,
// e.g. `xvfb-run -a sh -c 'trayer & sleep 1; QT_QPA_PLATFORM=xcb tests_window'`.
TEST(Tray, OnADesktopTheIconCarriesTheTipAndGoesAwayAgain) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no notification area (offscreen platform or no tray host)";
    test::AufbauModul t;
    t.bauen(); // adds the icon as the start does
    QCoreApplication::processEvents();
    const quintptr fenster = t.fenster.frm1->fensterHandle();
    ASSERT_EQ(t.fenster.trayIcons.size(), 1u);
    ASSERT_NE(t.fenster.trayIcons.at({fenster, 1})->qt(), nullptr) << "made when shown";
    QSystemTrayIcon& symbol = *t.fenster.trayIcons.at({fenster, 1})->qt();
    EXPECT_EQ(symbol.toolTip(), kTipp);
    EXPECT_TRUE(symbol.isVisible());
    EXPECT_EQ(symbol.contextMenu(), nullptr);
    EXPECT_EQ(symbol.icon().cacheKey(), t.fenster.frm1->frm1_iml1.value(0).cacheKey());
    EXPECT_EQ(TrayIcon_Delete(t.fenster, fenster, 1), 1);
    EXPECT_TRUE(t.fenster.trayIcons.empty());
}

} // namespace
} // namespace ostra
