#include "foundation/lesedurchgang.h"
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::TestModul;

// A pass answers a file's later reads from its first, until it changes a file itself.
TEST(Lesedurchgang, ReadsEachFileOnceUntilItWritesOne) {
    TestModul t;
    t.schreibe("kunde/a.ini", "[A]\r\nx=1\r\n");
    const Pfad a = t.kunde(QStringLiteral("a.ini"));
    const Pfad fehlt = t.kunde(QStringLiteral("fehlt.ini"));
    Lesedurchgang pass(t.dateien);
    EXPECT_EQ(pass.lesen(a), QByteArray("[A]\r\nx=1\r\n"));
    t.schreibe("kunde/a.ini", "[A]\r\nx=2\r\n"); // another hand, during the pass
    EXPECT_EQ(pass.lesen(a), QByteArray("[A]\r\nx=1\r\n")) << "one state of the file for the pass";
    EXPECT_EQ(pass.lesen(fehlt), std::nullopt);
    EXPECT_EQ(pass.lesen(fehlt), std::nullopt);
    EXPECT_EQ(t.dateien.lesungen[a], 1);
    EXPECT_EQ(t.dateien.lesungen[fehlt], 1);

    ASSERT_TRUE(pass.ersetzen(fehlt, "neu"));
    EXPECT_EQ(pass.lesen(fehlt), QByteArray("neu"));
    EXPECT_EQ(pass.lesen(a), QByteArray("[A]\r\nx=2\r\n")) << "a write forgets what was read";
    EXPECT_EQ(t.dateien.lesungen[a], 2);
    // A read is kept with its bound: under another bound the file is asked again.
    const int bisher = t.dateien.lesungen[a];
    EXPECT_EQ(pass.lesenHoechstens(a, 3), std::nullopt);
    EXPECT_EQ(pass.lesenHoechstens(a, 100), QByteArray("[A]\r\nx=2\r\n"));
    EXPECT_EQ(pass.lesenHoechstens(a, 100), QByteArray("[A]\r\nx=2\r\n"));
    EXPECT_EQ(t.dateien.lesungen[a], bisher + 2);
}

TEST(Lesedurchgang, FindsANameOnceAndAgainAfterAChange) {
    TestModul t;
    t.schreibe("kunde/KUNDE.INI", "[S]\r\n");
    Lesedurchgang pass(t.dateien);
    const Pfad gross = t.kunde(QStringLiteral("KUNDE.INI"));
    EXPECT_EQ(pass.finden(t.m.s.KundenPfad, "kunde.ini"), gross);
    ASSERT_TRUE(pass.loeschen(gross));
    EXPECT_EQ(pass.finden(t.m.s.KundenPfad, "kunde.ini"), t.kunde(QStringLiteral("kunde.ini")));
    EXPECT_FALSE(pass.existiert(gross));
}

} // namespace
} // namespace ostra
