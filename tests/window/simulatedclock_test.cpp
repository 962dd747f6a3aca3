/*
 * Runs timers on a clock that jumps from one due time to the next, so their ticks need no real
 * waiting. run() asks its callback about the time of the next event, moves now() there, lets the
 * timer tick and returns the number of events; it ends when the callback says false or no timer is
 * due. A timer is bound to a clock by the pointer given at construction, and one made without it
 * ticks from the Qt event loop. Several tests collect what happened in an EventLog and compare the
 * order as one line of text.
 */
#include "window/simulatedclock.h"
#include "window/timer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

using window::SimulatedClock;
using window::Timer;

// What a run did, in order: "b<t>" for beforeEvent(t), "<name>@<now>" for a tick.
class EventLog {
public:
    void add(const std::string& what, std::int64_t t)
    {
        text += (text.empty() ? "" : " ") + what + std::to_string(t);
    }
    std::string text;
};

// beforeEvent that logs and lets the events up to lastMs run.
auto until(EventLog& log, std::int64_t lastMs)
{
    // Logs before it decides, so the time that ends the run is in the log too. The log is held by
    // reference and has to outlive the run.
    return [&log, lastMs](std::int64_t t) {
        log.add("b", t);
        return t <= lastMs;
    };
}

TEST(SimulatedClockTest, TicksEveryIntervalFromArmingAndBeforeEventCanEndTheRun)
{
    SimulatedClock clock;
    Timer timer(nullptr, &clock);
    EventLog log;
    timer.onTimer = [&] { log.add("t@", clock.now()); };

    EXPECT_EQ(clock.run(until(log, 1000)), 0u) << "a new timer has interval 0";
    EXPECT_EQ(log.text, "");

    timer.setInterval(50);
    EXPECT_EQ(clock.run(until(log, 150)), 3u);
    EXPECT_EQ(log.text, "b50 t@50 b100 t@100 b150 t@150 b200");
    EXPECT_EQ(clock.now(), 150) << "the refused event does not move the clock";

    // The refused event stays due; re-arming between runs counts from now().
    log.text.clear();
    EXPECT_EQ(clock.run(until(log, 200)), 1u);
    // now() is 200 here, so the pending event at 250 is dropped and the next ones are at 230 and
    // 260.
    timer.setInterval(30);
    EXPECT_EQ(clock.run(until(log, 260)), 2u);
    EXPECT_EQ(log.text, "b200 t@200 b250 b230 t@230 b260 t@260 b290");
}

// The 50 ms refresh restarts the 3000 ms watchdog on its tick at 3000, when both are due.
TEST(SimulatedClockTest, TiesGoToTheOlderTimerAndAnEventMayReArmAnother)
{
    enum class Restart { Enable, Interval, DisableIntervalEnable };
    const struct {
        bool refreshFirst;
        Restart restart;
        const char* expected;
    } cases[] = {
        {true, Restart::Enable,
         "refresh@3000 refresh@6000 watchdog@6000 refresh@9000 watchdog@9000"},
        {true, Restart::Interval,
         "refresh@3000 refresh@6000 watchdog@6000 refresh@9000 watchdog@9000"},
        {true, Restart::DisableIntervalEnable,
         "refresh@3000 refresh@6000 watchdog@6000 refresh@9000 watchdog@9000"},
        // Made first, the watchdog ticks at 3000 before the refresh restarts it.
        {false, Restart::Enable,
         "watchdog@3000 refresh@3000 watchdog@6000 refresh@6000 watchdog@9000 refresh@9000"},
    };
    for (const auto& c : cases) {
        SimulatedClock clock;
        // Optionals let each case choose the order of construction, which decides ties. The arming
        // order below is the same in every case, the refresh first, so it cannot be what decides.
        std::optional<Timer> refresh, watchdog;
        if (c.refreshFirst) {
            refresh.emplace(nullptr, &clock);
            watchdog.emplace(nullptr, &clock);
        } else {
            watchdog.emplace(nullptr, &clock);
            refresh.emplace(nullptr, &clock);
        }
        EventLog log;
        refresh->onTimer = [&] {
            // The refresh ticks every 50 ms; only multiples of 3000 are logged, and the watchdog
            // is restarted once, at 3000.
            if (clock.now() % 3000 != 0)
                return;
            log.add("refresh@", clock.now());
            if (clock.now() != 3000)
                return;
            switch (c.restart) {
            case Restart::Enable:
                watchdog->setEnabled(true);
                break;
            case Restart::Interval:
                watchdog->setInterval(3000);
                break;
            case Restart::DisableIntervalEnable:
                watchdog->setEnabled(false);
                watchdog->setInterval(3000);
                watchdog->setEnabled(true);
                break;
            }
        };
        watchdog->onTimer = [&] { log.add("watchdog@", clock.now()); };
        refresh->setInterval(50);
        watchdog->setInterval(3000);

        const std::uint64_t events = clock.run([](std::int64_t t) { return t <= 9000; });
        EXPECT_EQ(log.text, c.expected);
        // 180 refresh ticks in 9000 ms, plus those of the watchdog. If the refresh goes first at
        // 3000, the restart moves the watchdog's due tick to 6000 and leaves it two; otherwise it
        // has three.
        EXPECT_EQ(events, 9000u / 50 + (c.refreshFirst ? 2 : 3));
    }
}

TEST(SimulatedClockTest, DisablingOrIntervalZeroStopsTheTimer)
{
    for (const bool byInterval : {false, true}) {
        SimulatedClock clock;
        Timer timer(nullptr, &clock);
        // The timer stops itself within its third tick, so it must not be armed again when the
        // callback returns.
        timer.onTimer = [&] {
            if (clock.now() < 150)
                return;
            if (byInterval)
                timer.setInterval(0);
            else
                timer.setEnabled(false);
        };
        timer.setInterval(50);
        EventLog log;
        EXPECT_EQ(clock.run(until(log, 1000)), 3u) << byInterval;
        EXPECT_EQ(log.text, "b50 b100 b150") << "no timer due, the run ends";
        EXPECT_EQ(clock.now(), 150);
    }
}

TEST(SimulatedClockTest, TimersMadeWithoutTheClockKeepTheEventLoop)
{
    int loopTicks = 0;
    Timer onLoop;
    onLoop.onTimer = [&] { ++loopTicks; };
    onLoop.setInterval(10);
    {
        SimulatedClock clock;
        int clockTicks = 0;
        Timer onClock(nullptr, &clock);
        onClock.onTimer = [&] { ++clockTicks; };
        onClock.setInterval(10);

        // Three ticks of the loop timer show that enough real time passed for the simulated one to
        // tick as well, had the loop driven it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loopTicks >= 3; }, 5000));
        EXPECT_EQ(clockTicks, 0) << "the event loop does not drive a simulated timer";
        loopTicks = 0;
        EXPECT_EQ(clock.run([](std::int64_t t) { return t <= 100; }), 10u);
        EXPECT_EQ(clockTicks, 10);
        EXPECT_EQ(loopTicks, 0) << "a run does not drive an event-loop timer";
    }
    int laterTicks = 0;
    Timer later;
    later.onTimer = [&] { ++laterTicks; };
    later.setInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return laterTicks >= 1; }, 5000));
}

// Run under AddressSanitizer, these catch a clock or a timer left pointing at the other.
TEST(SimulatedClockTest, TimersDestroyedDuringARunAreForgotten)
{
    SimulatedClock clock;
    // The killer has to be made before the victim: both are due at 20, and the older one ticks
    // first and destroys the other while its event is pending.
    auto killer = std::make_unique<Timer>(nullptr, &clock);
    auto victim = std::make_unique<Timer>(nullptr, &clock);
    auto suicidal = std::make_unique<Timer>(nullptr, &clock);
    EventLog log;
    killer->onTimer = [&] {
        log.add("killer@", clock.now());
        if (clock.now() == 20)
            victim.reset();
    };
    victim->onTimer = [&] { log.add("victim@", clock.now()); };
    suicidal->onTimer = [&] {
        log.add("suicidal@", clock.now());
        // Destroying the timer also destroys the callback that is running, so nothing that uses a
        // capture may follow.
        suicidal.reset();
    };
    killer->setInterval(10);
    victim->setInterval(20);
    suicidal->setInterval(15);

    clock.run([](std::int64_t t) { return t <= 40; });
    EXPECT_EQ(log.text, "killer@10 suicidal@15 killer@20 killer@30 killer@40");
}

TEST(SimulatedClockTest, TimersOutlivingTheirClockAreInert)
{
    auto clock = std::make_unique<SimulatedClock>();
    int ticks = 0;
    Timer timer(nullptr, clock.get());
    timer.onTimer = [&] { ++ticks; };
    timer.setInterval(10);
    clock.reset();

    // The interval is still stored, but nothing may be scheduled: neither on the clock that is
    // gone nor on the event loop, where 60 ms would leave room for several ticks.
    timer.setInterval(10);
    timer.setEnabled(true);
    EXPECT_EQ(timer.interval(), 10);
    QTest::qWait(60);
    EXPECT_EQ(ticks, 0);
}

} // namespace
