// The two link timers of the main window.
//
// A Zeitgeber is a timer that is switched on and off like a control (setEnabled) and calls
// its handler on every tick. The daily-reset timer ticks once a minute, a few seconds after
// each full minute of the wall clock, so that every minute, 03:00 included, gets exactly
// one tick; the receive-poll timer ticks at a fixed interval.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace ostra {

class Zeitgeber : public QObject {
    Q_OBJECT
public:
    enum class Art { Minutentakt, Intervall };
    Zeitgeber(Art art, int intervallMs, QObject* eltern = nullptr);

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
    bool an_ = false;
    QTimer timer_;
};

} // namespace ostra
