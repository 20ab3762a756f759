#include "window/zeitgeber.h"

#include <QCoreApplication>
#include <QTime>

#include <gtest/gtest.h>

namespace ostra {
namespace {

int ms(int h, int m, int s, int milli = 0) {
    return QTime(h, m, s, milli).msecsSinceStartOfDay();
}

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

TEST(Zeitgeber, SwitchedOffTimerNeverTicks) {
    Zeitgeber z(Zeitgeber::Art::Intervall, 5);
    int takte = 0;
    z.beiTakt = [&] { ++takte; };
    z.setEnabled(true);
    EXPECT_TRUE(z.isEnabled());
    z.setEnabled(false);
    QTime ende = QTime::currentTime().addMSecs(50);
    while (QTime::currentTime() < ende)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(takte, 0);
    z.setEnabled(true);
    ende = QTime::currentTime().addMSecs(200);
    while (takte == 0 && QTime::currentTime() < ende)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(takte, 0);
}

} // namespace
} // namespace ostra
