// The link timers on a test clock: the minute timer's tick three seconds into every minute,
// the daily reset on every night of a long run, and a timer that is switched off.
#include "window/zeitgeber.h"

#include "support/testmodul.h"

#include <QTime>

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::FakeUhr;
using test::FakeWecker;

int ms(int h, int m, int s, int milli = 0) {
    return QTime(h, m, s, milli).msecsSinceStartOfDay();
}

constexpr int64_t kStunde = 3600 * 1000;

TEST(Zeitgeber, MinuteTimerTicksThreeSecondsIntoEveryMinute) {
    struct Fall {
        int jetzt;
        int bis;
    };
    const Fall faelle[] = {
        {ms(2, 59, 58), 5000},    // 03:00:03
        {ms(3, 0, 0), 3000},      // 03:00:03
        {ms(3, 0, 2, 999), 1},    // just before the tick
        {ms(3, 0, 3), 60000},     // at the tick: the next minute's
        {ms(3, 0, 3, 50), 59950}, // a late wake-up stays in its minute
        {ms(23, 59, 59), 4000},   // over midnight
    };
    for (const auto& f : faelle)
        EXPECT_EQ(Zeitgeber::bisZumNaechstenTakt(f.jetzt), f.bis)
            << QTime::fromMSecsSinceStartOfDay(f.jetzt)
                   .toString(QStringLiteral("hh:mm:ss.zzz"))
                   .toStdString();
}

// A module left running: the nightly reset comes every night, once, at 03:00, as long as the
// timer is on; each tick sets the next.
TEST(Zeitgeber, DailyResetComesEveryNightOfALongRun) {
    test::TestModul t;
    Modul& m = t.m;
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 3;
    m.s.AutomReset = true;
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());

    FakeWecker nacht; // the minute timer's own; the link's retries have theirs
    t.uhr.mitlaufen(nacht);
    Zeitgeber timer1(Zeitgeber::Art::Minutentakt, 60000, nacht, t.uhr);
    QStringList resets;
    int takte = 0;
    timer1.beiTakt = [&] {
        ++takte;
        const int vorher = t.oberflaeche.piepser;
        frm1_Timer1_Timer(m);
        if (t.oberflaeche.piepser != vorher)
            resets << QDateTime(t.uhr.heute(), t.uhr.jetzt()).toString(QStringLiteral("dd.MM. hh:mm:ss"));
    };
    timer1.setEnabled(true);
    // Started on the 14th at 12:34:56; two nights later, at noon on the 16th.
    nacht.vorstellen(48 * kStunde);
    EXPECT_EQ(resets, (QStringList{"15.07. 03:00:03", "16.07. 03:00:03"}));
    EXPECT_EQ(takte, 48 * 60) << "one tick a minute";
    EXPECT_TRUE(m.leitung->PortOffen()) << "every Reset opened the link again";
    EXPECT_EQ(t.ansicht.status, QStringLiteral("COM1 aktiv..."));

    // Switched off (the option), the third night passes without a Reset.
    timer1.setEnabled(false);
    nacht.vorstellen(24 * kStunde);
    EXPECT_EQ(resets.size(), 2);
}

TEST(Zeitgeber, IntervalTimerTicksUntilSwitchedOff) {
    FakeWecker wecker;
    FakeUhr uhr;
    Zeitgeber z(Zeitgeber::Art::Intervall, 1000, wecker, uhr);
    int takte = 0;
    z.beiTakt = [&] { ++takte; };
    z.setEnabled(true);
    EXPECT_TRUE(z.isEnabled());
    wecker.vorstellen(5500);
    EXPECT_EQ(takte, 5);
    z.setEnabled(false);
    wecker.vorstellen(5000);
    EXPECT_EQ(takte, 5);
    EXPECT_FALSE(wecker.gestellt());
    z.setEnabled(true);
    wecker.vorstellen(1000);
    EXPECT_EQ(takte, 6);
}

} // namespace
} // namespace ostra
