// The retry timer over a QTimer, and the monotonic clock of the event loop.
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
    QTimer timer_;
    QElapsedTimer uhr_;
    std::function<void()> aufgabe_;
};

} // namespace ostra
