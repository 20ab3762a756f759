// The event loop in a test, run as the module's own runs: sleeping while nothing is due (a
// loop that spins would cost what some tests measure, and the machine's time for the rest).
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <functional>

namespace ostra::test {

// Runs the event loop until `bedingung` holds or `ms` have passed; tells whether it holds.
inline bool bis(const std::function<bool()>& bedingung, int ms) {
    QEventLoop schleife;
    QTimer frist;
    frist.setSingleShot(true);
    QObject::connect(&frist, &QTimer::timeout, &schleife, &QEventLoop::quit);
    QTimer nachsehen;
    QObject::connect(&nachsehen, &QTimer::timeout, [&] {
        if (bedingung())
            schleife.quit();
    });
    if (bedingung())
        return true;
    frist.start(ms);
    nachsehen.start(2);
    schleife.exec();
    return bedingung();
}

// Runs the event loop for `ms`.
inline void laufen(int ms) {
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

// The processor time of the whole test process so far, user and system, in seconds.
inline double prozessorSekunden() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace ostra::test
