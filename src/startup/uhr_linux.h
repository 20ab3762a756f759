// The real clock: local date and time, and waits against the monotonic clock.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

class LinuxUhr : public IUhr {
public:
    QDate heute() override;
    QTime jetzt() override;
    void warten(int millisekunden) override;
};

} // namespace ostra
