#include "window/timer.h"

#include "window/simulatedclock.h"

#include <QTimer>
#include <chrono>
#include <cstdio>

namespace window {
namespace {

// A diagnostic for latency measurements, not part of the program's behaviour: when the
// environment variable HM_TICK_LOG names a file, each tick of a timer on the real clock
// writes a line "fired_ms,interval_ms,late_ms" to it: the steady clock (CLOCK_MONOTONIC)
// when the tick ran, the timer's interval, and how late the tick came after its due time.
// GUI thread only. Opened on the first use and left open to the end of the program.
std::FILE* tickLog()
{
    static std::FILE* const file = [] {
        const QByteArray path = qgetenv("HM_TICK_LOG");
        return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    }();
    return file;
}

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes one tick's line and moves the due time on, as a precise QTimer counts: one
// interval on, or one interval from now when the thread was busy past that.
void logTick(std::FILE* log, int intervalMs, std::int64_t& dueNs)
{
    const std::int64_t now = steadyNs();
    std::fprintf(log, "%.3f,%d,%.3f\n", double(now) / 1e6, intervalMs, double(now - dueNs) / 1e6);
    std::fflush(log);
    const std::int64_t interval = std::int64_t(intervalMs) * 1000000;
    dueNs += interval;
    if (dueNs < now)
        dueNs = now + interval;
}

} // namespace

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
        if (std::FILE* log = tickLog())
            logTick(log, intervalMs, dueNs);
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
        if (running) {
            timer->start(intervalMs); // (re)starts the count from now
            dueNs = steadyNs() + std::int64_t(intervalMs) * 1000000;
        } else {
            timer->stop();
        }
    }
}

} // namespace window
