#include "window/timer.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts ticks and remembers when the first one came, on the clock of the test.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.start();
        timer.onTimer = [this] {
            if (ticks++ == 0)
                firstTickAt = clock.elapsed();
        };
    }

    QElapsedTimer clock;
    window::Timer timer;
    int ticks = 0;
    qint64 firstTickAt = -1;
};

TEST_F(TimerTest, ANewTimerIsEnabledButSilent)
{
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval(), 0);
    timer.setEnabled(true);
    QTest::qWait(100);
    EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, FiresEveryIntervalUntilDisabledOrZero)
{
    timer.setInterval(10);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ticks >= 3; }, 5000));

    timer.setEnabled(false);
    const int seen = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, seen) << "disabled";

    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > seen; }, 5000)) << "enabled again";

    timer.setInterval(0);
    const int before = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, before) << "interval 0";
}

// Both ways of restarting: the first tick comes a whole interval after the restart, not
// when the count begun before it would have ended.
TEST_F(TimerTest, EnablingAgainOrSettingTheIntervalRestartsTheCount)
{
    constexpr int kInterval = 200;
    for (const bool byInterval : {false, true}) {
        ticks = 0;
        timer.setInterval(kInterval);
        QTest::qWait(kInterval / 2);
        const qint64 restartedAt = clock.elapsed();
        if (byInterval)
            timer.setInterval(kInterval);
        else
            timer.setEnabled(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return ticks > 0; }, 5000));
        // Millisecond clock readings: allow for one truncation.
        EXPECT_GE(firstTickAt - restartedAt, kInterval - 1)
            << (byInterval ? "interval" : "enabled");
        timer.setInterval(0);
    }
}

} // namespace
