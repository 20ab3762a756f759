// The one epoll set the event loop waits on for the module's own descriptors.
#include "startup/sammelmelder_linux.h"
#include "support/schleife.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace ostra {
namespace {

using test::laufen;

struct Rohr {
    int lesen = -1;
    int schreiben = -1;
    Rohr() {
        int paar[2] = {-1, -1};
        EXPECT_EQ(::pipe2(paar, O_CLOEXEC | O_NONBLOCK), 0);
        lesen = paar[0];
        schreiben = paar[1];
    }
    ~Rohr() {
        ::close(lesen);
        ::close(schreiben);
    }
    void fuellen() const { EXPECT_EQ(::write(schreiben, "x", 1), 1); }
};

// Two members readable at one wake-up: the call of either lets the other go, reads it empty
// and takes its descriptor again (as a link lost and opened anew would), so the other's news
// from before is not heard by its new call. A member calls while it stays readable, and
// nothing once it is let go.
TEST(Sammelmelder, AMemberLetGoInAWakeUpCallsNothingMoreFromIt) {
    Sammelmelder sammel;
    Rohr a;
    Rohr b;
    const std::array<const Rohr*, 2> rohr{&a, &b};
    std::array<Sammelmelder::Anmeldung, 2> meldung;
    std::array<int, 2> rufe{};
    std::array<int, 2> neueRufe{};
    for (int i = 0; i < 2; ++i)
        meldung[i] = sammel.anmelden(rohr[i]->lesen, [&, i] {
            ++rufe[i];
            const int andere = 1 - i;
            meldung[andere].loesen();
            char c = 0;
            while (::read(rohr[andere]->lesen, &c, 1) == 1) {
            }
            meldung[andere] = sammel.anmelden(rohr[andere]->lesen, [&, andere] { ++neueRufe[andere]; });
            meldung[i].loesen();
        });
    ASSERT_TRUE(meldung[0] && meldung[1]);
    EXPECT_FALSE(sammel.anmelden(a.lesen, [] {})) << "a descriptor is in the set once";
    a.fuellen();
    b.fuellen();
    laufen(100);
    EXPECT_EQ(rufe[0] + rufe[1], 1) << "the first call let the other go";
    EXPECT_EQ(neueRufe[0] + neueRufe[1], 0) << "the news from before the other was taken again";
    const int anderer = rufe[0] == 1 ? 1 : 0;
    rohr[anderer]->fuellen();
    laufen(50);
    EXPECT_GE(neueRufe[anderer], 2) << "readable still, it calls again";
    meldung[anderer].loesen();
    const int bisher = neueRufe[anderer];
    laufen(50);
    EXPECT_EQ(neueRufe[anderer], bisher);
}

// The set may go before its members (the single-start socket outlives the services): an
// Anmeldung then lets go of nothing, and says it is out.
TEST(Sammelmelder, TheSetMayGoBeforeItsMembers) {
    Rohr a;
    Sammelmelder::Anmeldung meldung;
    {
        Sammelmelder sammel;
        meldung = sammel.anmelden(a.lesen, [] {});
        EXPECT_TRUE(meldung);
        Sammelmelder::Anmeldung verschoben = std::move(meldung);
        EXPECT_FALSE(meldung);
        meldung = std::move(verschoben);
        EXPECT_TRUE(meldung);
    }
    EXPECT_FALSE(meldung);
    meldung.loesen();
    Sammelmelder sammel;
    EXPECT_FALSE(sammel.anmelden(-1, [] {}));
}

// An owner that closes its descriptor before its Anmeldung goes: the number comes back as
// another's, which the set takes and calls; the old Anmeldung is out and lets go of nothing.
TEST(Sammelmelder, ADescriptorClosedWhileInTheSetIsTakenAgainUnderItsNumber) {
    Sammelmelder sammel;
    auto alt = std::make_unique<Rohr>();
    const int nummer = alt->lesen;
    Sammelmelder::Anmeldung alte = sammel.anmelden(nummer, [] {});
    ASSERT_TRUE(alte);
    alt.reset();
    Rohr neu;
    ASSERT_EQ(neu.lesen, nummer) << "the lowest free number comes back";
    int rufe = 0;
    Sammelmelder::Anmeldung neue = sammel.anmelden(neu.lesen, [&] { ++rufe; });
    ASSERT_TRUE(neue);
    EXPECT_FALSE(alte);
    alte.loesen();
    EXPECT_TRUE(neue);
    neu.fuellen();
    laufen(50);
    EXPECT_GE(rufe, 1);
}

} // namespace
} // namespace ostra
