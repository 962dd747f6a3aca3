#include "window/timer.h"

#include "window/simulatedclock.h"

#include <QTimer>
#include <chrono>

namespace window {
namespace {

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Timer::Timer(QObject* parent, SimulatedClock* clock, TickObserver observer)
    : QObject(parent), simulatedClock(clock), observer(std::move(observer))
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
        if (this->observer)
            observeTick();
        if (const auto callback = onTimer)
            callback();
    });
}

Timer::~Timer()
{
    if (simulatedClock)
        simulatedClock->detach(this);
}

// Tells the observer how late this tick came and moves the due time on, as a precise
// QTimer counts: one interval on, or one interval from now when the thread was busy past
// that.
void Timer::observeTick()
{
    const std::int64_t now = steadyNs();
    observer(intervalMs, now - dueNs);
    const std::int64_t interval = std::int64_t(intervalMs) * 1000000;
    dueNs += interval;
    if (dueNs < now)
        dueNs = now + interval;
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
        if (running) {
            timer->start(intervalMs); // (re)starts the count from now
            dueNs = steadyNs() + std::int64_t(intervalMs) * 1000000;
        } else {
            timer->stop();
        }
    }
}

} // namespace window
