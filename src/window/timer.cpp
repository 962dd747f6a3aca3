#include "window/timer.h"

#include "window/simulatedclock.h"

#include <QTimer>

namespace window {

Timer::Timer(QObject* parent) : QObject(parent), simulatedClock(currentSimulatedClock())
{
    if (simulatedClock) {
        simulatedClock->attach(this);
        return;
    }
    timer = new QTimer(this);
    // Coarse timers may fire up to 5 % late, which would let the 50 ms refresh drift.
    timer->setTimerType(Qt::PreciseTimer);
    // A tick that comes while the GUI thread is busy is dropped, not queued: QTimer fires
    // once when the thread is free again and then keeps its period from there.
    connect(timer, &QTimer::timeout, this, [this] {
        if (const auto callback = onTimer)
            callback();
    });
}

Timer::~Timer()
{
    if (simulatedClock)
        simulatedClock->detach(this);
}

void Timer::setInterval(int ms)
{
    intervalMs = ms;
    restart();
}

void Timer::setEnabled(bool enabled)
{
    isEnabled = enabled;
    restart();
}

void Timer::restart()
{
    const bool running = isEnabled && intervalMs > 0;
    if (simulatedClock) {
        if (running)
            simulatedClock->arm(this, intervalMs); // (re)starts the count from its now()
        else
            simulatedClock->disarm(this);
    } else if (timer) {
        if (running)
            timer->start(intervalMs); // (re)starts the count from now
        else
            timer->stop();
    }
}

} // namespace window
