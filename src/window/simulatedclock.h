#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace window {

class Timer;

// Time for timers that moves only when the run moves it, so that an analysis run repeats to
// the last digit whatever the machine's load. A Timer made with a clock ticks on it instead
// of on the event loop. Window thread only: nothing here locks.
//
// On this clock a timer with interval n > 0, enabled, armed at time a (by setInterval or
// setEnabled(true), also from inside another timer's onTimer) falls due at a + n, a + 2n, ...
// with no drift. When timers fall due at the same instant, the one created first runs first;
// after each event the next one is chosen afresh, so an event may re-arm or disarm others.
class SimulatedClock {
public:
    SimulatedClock();
    // Timers still bound to the clock become inert: they keep their settings and never tick.
    ~SimulatedClock();
    SimulatedClock(const SimulatedClock&) = delete;
    SimulatedClock& operator=(const SimulatedClock&) = delete;

    // Milliseconds since the clock was made; inside onTimer, the time of that event.
    std::int64_t now() const { return nowMs; }

    // Runs timer events in time order. Before each event due at time t, beforeEvent(t) runs
    // (the run's device delivers what its source produced by then); if it returns false the
    // run ends without that event and now() stays at the last event run. The run also ends
    // when no timer is due any more. An empty beforeEvent lets every event run. Returns the
    // number of events run. Not re-entrant: do not call run() or destroy the clock from a
    // timer's onTimer.
    std::uint64_t run(const std::function<bool(std::int64_t t)>& beforeEvent);

private:
    friend class Timer;

    // One bound timer, kept in creation order so that a tie goes to the older timer.
    struct Slot {
        Timer* timer;
        std::int64_t dueMs; // valid while armed
        std::int64_t periodMs;
        bool armed;
    };

    // Called by Timer: binding at construction, unbinding at destruction, and arming from
    // now() or disarming whenever its interval or enabled state changes.
    void attach(Timer* timer);
    void detach(Timer* timer);
    void arm(Timer* timer, int intervalMs);
    void disarm(Timer* timer);
    Slot* slotOf(Timer* timer);

    std::vector<Slot> boundTimers;
    std::int64_t nowMs = 0;
};

} // namespace window
