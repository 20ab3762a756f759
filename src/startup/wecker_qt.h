// The retry timer over a QTimer, and the monotonic clock of the event loop. The task runs
// when it is due and not before: a tick that comes early waits the rest.
#pragma once

#include "foundation/dienste.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace ostra {

class QtWecker : public IWecker {
public:
    QtWecker();
    void stellen(int millisekunden, std::function<void()> aufgabe) override;
    void abstellen() override;
    bool gestellt() const override { return timer_.isActive(); }
    int64_t monotonMs() override { return uhr_.elapsed(); }

private:
    // Retries are seconds apart: the coarse timer lets the system bundle the wake-ups.
    Qt::TimerType art_ = Qt::CoarseTimer;
    QTimer timer_;
    QElapsedTimer uhr_;
    int64_t faelligNs_ = 0; // when the task is due, on uhr_
    std::function<void()> aufgabe_;
};

} // namespace ostra
