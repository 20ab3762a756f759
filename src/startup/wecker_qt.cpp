#include "startup/wecker_qt.h"

#include <algorithm>

namespace ostra {

QtWecker::QtWecker(Qt::TimerType art, Frueh frueh) : art_(art), frueh_(frueh) {
    uhr_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A coarse timer may fire up to 5 % early: then it waits what is left, and no more.
        const int64_t restNs = faelligNs_ - uhr_.nsecsElapsed();
        if (restNs > 0 && frueh_ == Frueh::Warten) {
            timer_.setTimerType(Qt::PreciseTimer);
            timer_.start(static_cast<int>((restNs + 999999) / 1000000));
            return;
        }
        // The task may set the timer again: it runs from a copy of its own.
        auto aufgabe = std::move(aufgabe_);
        aufgabe_ = nullptr;
        if (aufgabe)
            aufgabe();
    });
}

void QtWecker::stellen(int millisekunden, std::function<void()> aufgabe) {
    aufgabe_ = std::move(aufgabe);
    millisekunden = std::max(millisekunden, 0);
    faelligNs_ = uhr_.nsecsElapsed() + int64_t{millisekunden} * 1000000;
    timer_.setTimerType(art_);
    timer_.start(millisekunden);
}

void QtWecker::abstellen() {
    timer_.stop();
    aufgabe_ = nullptr;
}

} // namespace ostra
