#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QTimer;

namespace window {

class SimulatedClock;

// Told of each tick of a timer on the event loop, before its onTimer: the timer's interval
// and how late the tick came after its due time, in ns. GUI thread.
using TickObserver = std::function<void(int intervalMs, std::int64_t lateNs)>;

// A timer control. interval() in ms; 0 means no events. While enabled with an interval
// above 0, onTimer runs every interval ms on the GUI thread; missed ticks are not made up.
// Setting the interval, or enabled back to true, restarts the count. A new timer is
// enabled with interval 0.
//
// A timer made with a SimulatedClock ticks on that clock instead, exactly on time (see
// simulatedclock.h); it becomes inert, never ticking, if the clock goes first.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, SimulatedClock* clock = nullptr,
                   TickObserver observer = {});
    ~Timer() override;
    int interval() const { return intervalMs; }
    void setInterval(int ms);
    bool enabled() const { return isEnabled; }
    void setEnabled(bool enabled);

    std::function<void()> onTimer;

private:
    friend class SimulatedClock;

    void restart();
    void observeTick();

    // Exactly one of the two while bound; both null once the simulated clock has gone.
    QTimer* timer = nullptr;
    SimulatedClock* simulatedClock = nullptr;
    int intervalMs = 0;
    bool isEnabled = true;
    TickObserver observer;
    std::int64_t dueNs = 0; // the next tick's due time on the steady clock, for the observer
};

} // namespace window
