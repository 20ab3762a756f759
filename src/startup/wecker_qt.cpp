#include "startup/wecker_qt.h"

#include <algorithm>

namespace ostra {

QtWecker::QtWecker(Qt::TimerType art) {
    uhr_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(art);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The task may set the timer again: it runs from a copy of its own.
        auto aufgabe = std::move(aufgabe_);
        aufgabe_ = nullptr;
        if (aufgabe)
            aufgabe();
    });
}

void QtWecker::stellen(int millisekunden, std::function<void()> aufgabe) {
    aufgabe_ = std::move(aufgabe);
    timer_.start(std::max(millisekunden, 0));
}

void QtWecker::abstellen() {
    timer_.stop();
    aufgabe_ = nullptr;
}

} // namespace ostra
