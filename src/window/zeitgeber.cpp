#include "window/zeitgeber.h"

#include <QTime>

namespace ostra {

namespace {
constexpr int kVersatzMs = 3000; // after the full minute, so a late wake-up stays in it
constexpr int kMinuteMs = 60000;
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

void Zeitgeber::planen() {
    if (art_ == Art::Minutentakt)
        timer_.start(bisZumNaechstenTakt(QTime::currentTime().msecsSinceStartOfDay()));
    else
        timer_.start(intervallMs_);
}

void Zeitgeber::takt() {
    if (!an_)
        return;
    if (art_ == Art::Minutentakt)
        planen();
    if (beiTakt)
        beiTakt();
}

} // namespace ostra
