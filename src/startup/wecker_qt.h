// A one-shot timer over a QTimer, and the monotonic clock of the event loop. The link's
// retries are seconds apart and take the coarse timer, which lets the system bundle the
// wake-ups; a timer that must keep to the wall clock's second asks for the precise one.
// Either way the task runs when it is due and not before: a tick that comes early waits the
// rest.
#pragma once

#include "foundation/dienste.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace ostra {

class QtWecker : public IWecker {
public:
    explicit QtWecker(Qt::TimerType art = Qt::CoarseTimer);
    void stellen(int millisekunden, std::function<void()> aufgabe) override;
    void abstellen() override;
    bool gestellt() const override { return timer_.isActive(); }
    int64_t monotonMs() override { return uhr_.elapsed(); }

private:
    Qt::TimerType art_;
    QTimer timer_;
    QElapsedTimer uhr_;
    int64_t faelligNs_ = 0; // when the task is due, on uhr_
    std::function<void()> aufgabe_;
};

} // namespace ostra
