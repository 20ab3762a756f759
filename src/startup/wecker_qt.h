// A one-shot timer over a QTimer, and the monotonic clock of the event loop. The link's
// retries are seconds apart and take the coarse timer, which lets the system bundle the
// wake-ups; a timer that must keep to the wall clock's second asks for the precise one.
// The task runs when it is due and not before: a coarse tick that comes early waits the rest
// (a retry must keep to its wait). A timer for which a moment early does not matter may let
// it run then, and save the second wake-up; set again for the same wait from its own task
// (the receive poll's tick), such a timer keeps running instead of being set anew.
#pragma once

#include "foundation/dienste.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace ostra {

class QtWecker : public IWecker {
public:
    enum class Frueh { Warten, Erlaubt };
    explicit QtWecker(Qt::TimerType art = Qt::CoarseTimer, Frueh frueh = Frueh::Warten);
    void stellen(int millisekunden, std::function<void()> aufgabe) override;
    void abstellen() override;
    // Not while its own task runs, unless the task set it again.
    bool gestellt() const override { return timer_.isActive() && aufgabe_; }
    int64_t monotonMs() override { return uhr_.elapsed(); }

private:
    Qt::TimerType art_;
    Frueh frueh_;
    QTimer timer_;
    QElapsedTimer uhr_;
    int64_t faelligNs_ = 0; // when the task is due, on uhr_
    std::function<void()> aufgabe_;
    int imLauf_ = 0; // the task is running (nested, when it lets the event loop run)
};

} // namespace ostra
