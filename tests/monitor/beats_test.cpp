#include "formfixture.h"
#include "monitor/heartrate.h"

#include <QElapsedTimer>
#include <QTest>

using Beats = FormFixture;

TEST_F(Beats, RateAndCommentFromTheColumnDistance)
{
    useGraph525(); // with the graph time 6: rate = 5250 / distance
    struct Case {
        std::int16_t lastBeat, beat;
        const char* rate;
        const char* comment;
        bool beeps;
    };
    const Case cases[] = {
        {0, 105, "50", "Yawn", true},
        {0, 104, "50.4", "Dum de dum de do", true},
        {0, 48, "109.3", "Dum de dum de do", true},
        {0, 47, "111.7", "Work that body!", true},
        {0, 18, "291.6", "Work that body!", true}, // 291.67 is rounded down
        {0, 17, "308.8", "Heart rate is high. Electrodes connected correctly?", false},
        {480, 40, "61.7", "Dum de dum de do", true}, // next sweep: 85 columns on
    };
    for (const Case& c : cases) {
        form->state.lastBeatColumn = c.lastBeat;
        const int before = beeps;
        form->edge_trigger(c.beat);
        EXPECT_EQ(form->HeartRate.text(), c.rate) << c.beat;
        EXPECT_EQ(form->Comment.text(), c.comment) << c.beat;
        EXPECT_EQ(beeps - before, c.beeps ? 1 : 0) << c.beat;
        EXPECT_EQ(form->state.lastBeatColumn, c.beat);
        EXPECT_EQ(form->RateTimer.interval(), 3000);
        EXPECT_TRUE(form->RateTimer.enabled());
    }
}

TEST_F(Beats, RatesOnABandLimitFallInTheLowerBand)
{
    useGraph(500, 261); // with the graph time 6: rate = 5000 / distance
    const std::pair<std::int16_t, const char*> cases[] = {
        {16, "Heart rate is high. Electrodes connected correctly?"}, // 312.5
        {50, "Dum de dum de do"},                                    // 100
        {100, "Yawn"},                                               // 50
    };
    for (const auto& [distance, comment] : cases) {
        form->state.lastBeatColumn = 0;
        form->edge_trigger(distance);
        EXPECT_EQ(form->Comment.text(), comment) << distance;
    }
    // 300 and 110 exactly: typed into the box, then a beat at the same column.
    for (const auto& [rate, comment] :
         {std::pair{"300", "Work that body!"}, std::pair{"110", "Dum de dum de do"}}) {
        form->HeartRate.setText(rate);
        form->edge_trigger(form->state.lastBeatColumn);
        EXPECT_EQ(form->HeartRate.text(), rate);
        EXPECT_EQ(form->Comment.text(), comment) << rate;
    }
}

TEST_F(Beats, NoMeaningfulDistanceKeepsTheRateButStillCounts)
{
    useGraph525();
    // Same column as the last beat (a first beat at column 0 with the box's initial
    // text): the rate text stays, the comment stays since it is not a number, it beeps.
    form->edge_trigger(0);
    EXPECT_EQ(form->HeartRate.text(), "Text3");
    EXPECT_EQ(form->Comment.text(), "Text4");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->RateTimer.interval(), 3000);

    // The graph narrowed since the last beat: the next-sweep distance 40 - 600 + 525 < 0.
    form->HeartRate.setText("72.5");
    form->state.lastBeatColumn = 600;
    form->edge_trigger(40);
    EXPECT_EQ(form->HeartRate.text(), "72.5");
    EXPECT_EQ(form->Comment.text(), "Dum de dum de do");
    EXPECT_EQ(form->state.lastBeatColumn, 40);
    EXPECT_EQ(beeps, 2);

    // The next-sweep distance exactly zero: a beat at 0 after one at the right edge.
    form->state.lastBeatColumn = 525;
    form->edge_trigger(0);
    EXPECT_EQ(form->HeartRate.text(), "72.5");
}

// The trigger test on a 260-pixel graph, where the level 0.5 gives the whole threshold 65.
class Trigger : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        useGraph(525, 260);
        form->state.waveHdr.dwBufferLength = 529200;
        form->TriggerLevel.setText("0.5");
    }
    // Computes a column whose samples all hold `mean` and says whether a beat fired: every
    // beat restarts the watchdog.
    bool column(std::int16_t index, std::int16_t mean)
    {
        form->state.samples.fill(mean);
        form->RateTimer.setInterval(0);
        form->findY(index);
        return form->RateTimer.interval() == 3000;
    }
    static constexpr std::int16_t kBelow = 0, kAt = 16384, kAbove = 17700; // 0, 65, 70
};

TEST_F(Trigger, FiresOnARisingCrossingOnly)
{
    EXPECT_FALSE(column(1, kAbove)); // never armed
    EXPECT_FALSE(column(2, kAt));    // equal: does not arm
    EXPECT_FALSE(form->state.armed);
    EXPECT_FALSE(column(3, kAbove));
    EXPECT_FALSE(column(4, kBelow)); // arms
    EXPECT_TRUE(form->state.armed);
    EXPECT_FALSE(column(5, kAt));   // equal: does not fire
    EXPECT_TRUE(column(6, kAbove)); // fires at column 6
    EXPECT_EQ(form->state.lastBeatColumn, 6);
    EXPECT_FALSE(form->state.armed);
    EXPECT_FALSE(column(6, kAbove)); // the same column computed again cannot fire again
}

TEST_F(Trigger, TextThatIsNotANumberNeitherArmsNorFires)
{
    form->TriggerLevel.setText("");
    EXPECT_FALSE(column(1, kBelow));
    EXPECT_FALSE(form->state.armed);
    EXPECT_FALSE(column(2, kBelow));
    form->TriggerLevel.setText("0.5");
    EXPECT_FALSE(column(3, kBelow));
    form->TriggerLevel.setText("x");
    EXPECT_FALSE(column(4, kAbove));
    EXPECT_TRUE(form->state.armed); // kept until the text is a number again
    form->TriggerLevel.setText("0.5");
    EXPECT_TRUE(column(5, kAbove));
}

// Each Start begins unarmed, as the first one did: a value below the level before a Stop
// does not arm the next run, whose first rate is measured from column 0.
TEST_F(Trigger, StateBeginsAfreshAtEachStart)
{
    press();
    EXPECT_FALSE(column(10, kBelow));
    EXPECT_TRUE(column(15, kAbove));
    EXPECT_FALSE(column(16, kBelow));
    press(); // stop
    press(); // start
    EXPECT_FALSE(form->state.armed);
    EXPECT_EQ(form->state.lastBeatColumn, 0);
    form->state.waveHdr.dwBufferLength = 529200;
    EXPECT_FALSE(column(20, kAbove));
    EXPECT_FALSE(column(21, kBelow));
    EXPECT_TRUE(column(30, kAbove));
    EXPECT_EQ(form->HeartRate.text(), "175"); // 5250 / 30
}

// On the real event loop: the watchdog speaks 3 s after the start, then every 3 s, and a
// beat restarts its countdown.
TEST_F(Beats, WatchdogSpeaksThreeSecondsAfterTheLastBeat)
{
    QElapsedTimer clock;
    const auto waitForNoBeat = [&](int timeoutMs) {
        while (form->Comment.text() != monitor::kNoBeatComment && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return clock.elapsed();
    };
    press();
    clock.start();
    const auto first = waitForNoBeat(5000);
    EXPECT_GE(first, 2900);
    EXPECT_LT(first, 4500);
    EXPECT_EQ(form->HeartRate.text(), "0");

    form->Comment.setText("waiting");
    clock.start();
    const auto again = waitForNoBeat(5000);
    EXPECT_GE(again, 2800);
    EXPECT_LT(again, 4500);
    EXPECT_EQ(beeps, 0);

    // A beat 1 s into the countdown puts the next event 3 s after the beat.
    form->Comment.setText("waiting");
    QTest::qWait(1000);
    form->edge_trigger(std::int16_t(form->state.lastBeatColumn + 100));
    clock.start();
    const auto afterBeat = waitForNoBeat(5000);
    EXPECT_GE(afterBeat, 2900);
    EXPECT_LT(afterBeat, 4500);
}
