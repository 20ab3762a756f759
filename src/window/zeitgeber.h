// The two link timers of the main window.
//
// A Zeitgeber is a timer that is switched on and off like a control (setEnabled) and calls
// its handler on every tick. The daily-reset timer ticks once a minute, a few seconds after
// each full minute of the wall clock, so that every minute, 03:00 included, gets exactly
// one tick; the receive-poll timer ticks at a fixed interval. Both run on a one-shot timer
// (IWecker) that is set anew for the next tick before the handler runs, and the minute timer
// reads the time of day from the clock (IUhr): the real ones are a QTimer and the system
// clock, and a test steps them on a test clock, across nights.
#pragma once

#include "foundation/dienste.h"

#include <functional>

namespace ostra {

class Zeitgeber {
public:
    enum class Art { Minutentakt, Intervall };
    Zeitgeber(Art art, int intervallMs, IWecker& wecker, IUhr& uhr);
    ~Zeitgeber();
    Zeitgeber(const Zeitgeber&) = delete;
    Zeitgeber& operator=(const Zeitgeber&) = delete;

    void setEnabled(bool an);
    bool isEnabled() const { return an_; }
    // Milliseconds until the next tick of a minute timer whose clock shows `msSeitMitternacht`.
    static int bisZumNaechstenTakt(int msSeitMitternacht);

    std::function<void()> beiTakt;

private:
    void planen(int mindestensMs = 0);
    void takt();

    Art art_;
    int intervallMs_;
    IWecker& wecker_;
    IUhr& uhr_;
    bool an_ = false;
};

} // namespace ostra
