#include "window/simulatedclock.h"

#include "window/timer.h"

#include <algorithm>

namespace window {

SimulatedClock::SimulatedClock() = default;

SimulatedClock::~SimulatedClock()
{
    for (const Slot& slot : boundTimers)
        slot.timer->simulatedClock = nullptr;
}

std::uint64_t SimulatedClock::run(const std::function<bool(std::int64_t t)>& beforeEvent)
{
    std::uint64_t events = 0;
    for (;;) {
        // A handful of timers: a linear scan is cheaper than keeping a heap in order while
        // events re-arm each other. Strict < keeps the older timer first on a tie.
        std::size_t next = boundTimers.size();
        for (std::size_t i = 0; i < boundTimers.size(); ++i) {
            if (boundTimers[i].armed &&
                (next == boundTimers.size() || boundTimers[i].dueMs < boundTimers[next].dueMs))
                next = i;
        }
        if (next == boundTimers.size())
            return events;

        Timer* const timer = boundTimers[next].timer;
        const std::int64_t t = boundTimers[next].dueMs;
        if (beforeEvent && !beforeEvent(t))
            return events;
        // Should beforeEvent have created, destroyed or re-armed a timer, choose again.
        if (next >= boundTimers.size() || boundTimers[next].timer != timer ||
            !boundTimers[next].armed || boundTimers[next].dueMs != t)
            continue;

        nowMs = t;
        // The next due time counts from this one, not from when the handler ends, so the
        // period never drifts; a re-arm inside the handler overrides it.
        boundTimers[next].dueMs = t + boundTimers[next].periodMs;
        ++events;
        // A copy, so the handler may replace onTimer or destroy its own timer. A lambda that
        // captures a pointer or two fits std::function's inline storage: no allocation.
        if (const auto callback = timer->onTimer)
            callback();
    }
}

void SimulatedClock::attach(Timer* timer)
{
    boundTimers.push_back({timer, 0, 0, false});
}

void SimulatedClock::detach(Timer* timer)
{
    std::erase_if(boundTimers, [timer](const Slot& slot) { return slot.timer == timer; });
}

void SimulatedClock::arm(Timer* timer, int intervalMs)
{
    if (Slot* slot = slotOf(timer)) {
        slot->periodMs = intervalMs;
        slot->dueMs = nowMs + intervalMs;
        slot->armed = true;
    }
}

void SimulatedClock::disarm(Timer* timer)
{
    if (Slot* slot = slotOf(timer))
        slot->armed = false;
}

SimulatedClock::Slot* SimulatedClock::slotOf(Timer* timer)
{
    const auto it = std::find_if(boundTimers.begin(), boundTimers.end(),
                                 [timer](const Slot& slot) { return slot.timer == timer; });
    return it == boundTimers.end() ? nullptr : &*it;
}

} // namespace window
