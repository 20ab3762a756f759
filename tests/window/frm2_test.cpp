#include "window/aufbau.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace ostra {
namespace {

// Measured rather than asked: fontconfig does not flag every monospaced face as such.
bool FesteBreite(const QFont& schrift) {
    const QFontMetricsF mass(schrift);
    return mass.horizontalAdvance(QStringLiteral("iiiiii")) ==
           mass.horizontalAdvance(QStringLiteral("MMMMMM"));
}

TEST(Frm2, FollowsItsStoredDescription) {
    test::TestModul t;
    Frm2 d(t.m);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Kolmar Debugmodus für Ostra Empfang"));
    EXPECT_EQ(d.size(), QSize(664, 378));
    EXPECT_EQ(d.ui.frm2_list1->geometry(), QRect(0, 0, 652, 318));
    EXPECT_EQ(d.ui.frm2_cmd1->geometry(), QRect(3, 321, 123, 22));
    EXPECT_EQ(d.ui.frm2_cmd1->text(), QStringLiteral("Textanzeige..."));
    const QPalette farben = d.ui.frm2_list1->palette();
    EXPECT_EQ(farben.color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(farben.color(QPalette::Active, QPalette::Base), QColor(224, 224, 224));
    EXPECT_EQ(farben.color(QPalette::Inactive, QPalette::Text), QColor(0, 0, 255));
}

TEST(Frm2, ListUsesCourierNewOrAnotherFixedPitchFont) {
    test::TestModul t;
    Frm2 d(t.m);
    const QFont schrift = d.ui.frm2_list1->font();
    EXPECT_NEAR(schrift.pointSizeF(), 8.25, 0.01);
    EXPECT_TRUE(FesteBreite(schrift)) << QFontInfo(schrift).family().toStdString();
    const QFont ersatz = Frm2::SchriftOderErsatz(QStringLiteral("Keine Solche Schrift"), 8.25, true);
    EXPECT_TRUE(FesteBreite(ersatz)) << QFontInfo(ersatz).family().toStdString();
    EXPECT_NEAR(ersatz.pointSizeF(), 8.25, 0.01);
    // An installed face is kept, although 8.25 points come out at whole pixels.
    const QFont vorhanden = Frm2::SchriftOderErsatz(QStringLiteral("DejaVu Sans Mono"), 8.25, true);
    if (QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family() == QStringLiteral("DejaVu Sans Mono")) {
        EXPECT_EQ(vorhanden.family(), QStringLiteral("DejaVu Sans Mono"));
    }
}

TEST(Frm2, ClosingItOnlyHidesItAndTheLogGoesOn) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    t.fenster.frm2->close();
    ASSERT_NE(t.fenster.frm2, nullptr);
    DebugLog(t.m, QStringLiteral("danach"));
    DebugLog(t.m, QStringLiteral("und noch"));
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->count(), 2);
    EXPECT_EQ(t.fenster.frm2->ui.frm2_list1->currentRow(), 1) << "the newest line is the current one";
}

} // namespace
} // namespace ostra
