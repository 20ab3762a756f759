#include "window/zeitgeber.h"

#include <QTime>

namespace ostra {

namespace {
constexpr int kVersatzMs = 3000; // after the full minute, so a late wake-up stays in it
constexpr int kMinuteMs = 60000;
constexpr int kAbstandMs = 1000; // between two ticks at the least
} // namespace

Zeitgeber::Zeitgeber(Art art, int intervallMs, IWecker& wecker, IUhr& uhr)
    : art_(art), intervallMs_(intervallMs), wecker_(wecker), uhr_(uhr) {}

Zeitgeber::~Zeitgeber() {
    if (an_)
        wecker_.abstellen();
}

int Zeitgeber::bisZumNaechstenTakt(int msSeitMitternacht) {
    return kMinuteMs - ((msSeitMitternacht - kVersatzMs) % kMinuteMs + kMinuteMs) % kMinuteMs;
}

void Zeitgeber::setEnabled(bool an) {
    if (an == an_)
        return;
    an_ = an;
    if (an_)
        planen();
    else
        wecker_.abstellen();
}

void Zeitgeber::planen(int mindestensMs) {
    int ms = intervallMs_;
    if (art_ == Art::Minutentakt) {
        // A tick that fires a moment early must not land a second tick in the same minute:
        // the next one is planned at least `mindestensMs` ahead.
        const int jetzt = uhr_.jetzt().msecsSinceStartOfDay();
        ms = mindestensMs + bisZumNaechstenTakt(jetzt + mindestensMs);
    }
    wecker_.stellen(ms, [this] { takt(); });
}

void Zeitgeber::takt() {
    if (!an_)
        return;
    // The next tick is set before the handler runs: a handler that waits (the Reset) or
    // fails must not end the ticks.
    planen(art_ == Art::Minutentakt ? kAbstandMs : 0);
    if (beiTakt)
        beiTakt();
}

} // namespace ostra
