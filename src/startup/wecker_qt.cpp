#include "startup/wecker_qt.h"

#include <algorithm>

namespace ostra {

QtWecker::QtWecker(Qt::TimerType art, Frueh frueh) : art_(art), frueh_(frueh) {
    uhr_.start();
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
        ++imLauf_;
        if (aufgabe)
            aufgabe();
        --imLauf_;
        // The timer repeats: it stops unless the task set it again.
        if (!aufgabe_)
            timer_.stop();
    });
}

void QtWecker::stellen(int millisekunden, std::function<void()> aufgabe) {
    aufgabe_ = std::move(aufgabe);
    millisekunden = std::max(millisekunden, 0);
    faelligNs_ = uhr_.nsecsElapsed() + int64_t{millisekunden} * 1000000;
    // Set again from its own call for the same wait, a timer that may come a moment early
    // keeps running: Qt has set its next time already, and taking it back and setting it
    // anew would cost more than the tick itself.
    if (imLauf_ > 0 && frueh_ == Frueh::Erlaubt && timer_.isActive() && timer_.interval() == millisekunden)
        return;
    timer_.setTimerType(art_);
    timer_.start(millisekunden);
}

void QtWecker::abstellen() {
    timer_.stop();
    aufgabe_ = nullptr;
}

} // namespace ostra
