#include "window/zeitgeber.h"

#include <QTime>

namespace ostra {

namespace {
constexpr int kVersatzMs = 3000; // after the full minute, so a late wake-up stays in it
constexpr int kMinuteMs = 60000;
constexpr int kAbstandMs = 1000; // between two ticks at the least
} // namespace

Zeitgeber::Zeitgeber(Art art, int intervallMs, QObject* eltern)
    : QObject(eltern), art_(art), intervallMs_(intervallMs) {
    timer_.setSingleShot(art_ == Art::Minutentakt);
    timer_.setTimerType(art_ == Art::Minutentakt ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &Zeitgeber::takt);
}

int Zeitgeber::bisZumNaechstenTakt(int msSeitMitternacht) {
    int bis = kMinuteMs - ((msSeitMitternacht - kVersatzMs) % kMinuteMs + kMinuteMs) % kMinuteMs;
    return bis;
}

void Zeitgeber::setEnabled(bool an) {
    if (an == an_)
        return;
    an_ = an;
    if (an_)
        planen();
    else
        timer_.stop();
}

void Zeitgeber::planen(int mindestensMs) {
    if (art_ == Art::Minutentakt) {
        // A tick that fires a moment early must not land a second tick in the same minute:
        // the next one is planned at least `mindestensMs` ahead.
        const int jetzt = QTime::currentTime().msecsSinceStartOfDay();
        timer_.start(mindestensMs + bisZumNaechstenTakt(jetzt + mindestensMs));
    } else {
        timer_.start(intervallMs_);
    }
}

void Zeitgeber::takt() {
    if (!an_)
        return;
    if (art_ == Art::Minutentakt)
        planen(kAbstandMs);
    if (beiTakt)
        beiTakt();
}

} // namespace ostra
