/*
 * Takes date and time from Qt and turns a wait into an absolute deadline.
 */
#include "startup/uhr_linux.h"

#include "foundation/posix.h"

#include <cerrno>
#include <ctime>

namespace ostra {

QDate LinuxUhr::heute() {
    return QDate::currentDate();
}

QTime LinuxUhr::jetzt() {
    return QTime::currentTime();
}

void LinuxUhr::warten(int millisekunden) {
    if (millisekunden <= 0)
        return;
    timespec ziel{};
    clock_gettime(CLOCK_MONOTONIC, &ziel);
    ziel.tv_sec += millisekunden / 1000;
    ziel.tv_nsec += static_cast<long>(millisekunden % 1000) * 1000000L;
    // tv_nsec must stay below one second: 1500 ms from 0.7 s gives 1 s plus 1.2 s, carried to 2 s
    // plus 0.2 s.
    if (ziel.tv_nsec >= 1000000000L) {
        ziel.tv_sec += 1;
        ziel.tv_nsec -= 1000000000L;
    }
    // An absolute deadline does not move when a signal interrupts the sleep and it is called
    // again.
    ohneUnterbrechungNummer([&] { return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ziel, nullptr); });
}

} // namespace ostra
