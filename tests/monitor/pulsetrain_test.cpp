#include "formfixture.h"

#include <cmath>

// 30 s of pulses at 72 per minute, recorded through the scripted device and refreshed
// every 50 ms of signal, as the live monitor would see them.
class PulseTrain : public FormFixture {
protected:
    struct Beat {
        double seconds;
        QString rate;
        QString comment;
    };

    // Pushes 50 ms of the pulse train starting at `sample`, then refreshes.
    void step(std::int64_t& sample, bool pulses)
    {
        constexpr int kPerTick = 44100 / 20;
        constexpr double kPeriod = 44100.0 * 60 / 72; // samples per beat
        constexpr int kWidth = 1323;                  // 30 ms pulses
        std::vector<std::int16_t> block(kPerTick);
        for (int i = 0; i < kPerTick; ++i) {
            const double phase = std::fmod(double(sample + i), kPeriod);
            block[std::size_t(i)] = pulses && phase < kWidth ? 20000 : 0;
        }
        sample += kPerTick;
        script->push(block);
        const int before = beeps;
        tick();
        if (beeps != before)
            beats.push_back({double(sample) / 44100, form->HeartRate.text(), form->Comment.text()});
        if (readFlags(form->state.waveHdr) != 3 && form->TriggerLevel.text() != lastLevel) {
            levels.push_back(form->TriggerLevel.text());
            lastLevel = form->TriggerLevel.text();
        }
    }

    std::vector<Beat> beats;
    std::vector<QString> levels;
    QString lastLevel = ".5";
};

TEST_F(PulseTrain, ShowsTheRateOnceTheFirstSweepHasPassed)
{
    press();
    std::int64_t sample = 0;
    for (int t = 0; t < 30 * 20; ++t)
        step(sample, true);

    int counted = 0;
    for (const Beat& b : beats) {
        if (b.seconds < 6.5)
            continue;
        ++counted;
        const double rate = window::textToNumber(b.rate).value_or(0);
        EXPECT_GE(rate, 71) << "at " << b.seconds << " s";
        EXPECT_LE(rate, 73) << "at " << b.seconds << " s";
        EXPECT_EQ(b.comment, "Dum de dum de do") << "at " << b.seconds << " s";
    }
    EXPECT_GE(counted, 27); // 72 per minute for 23.5 s, allowing for the sweep edges

    // The level followed the peak at each end of sweep: half the pulse's height.
    ASSERT_FALSE(levels.empty());
    const double pulseHeight = std::nearbyint(20000.0 / 65536 * 261);
    EXPECT_EQ(levels.back(), window::numberToText(pulseHeight / 261));

    // Without pulses no beat comes, and the watchdog's countdown is left to run out.
    const std::size_t seen = beats.size();
    for (int t = 0; t < 3 * 20; ++t)
        step(sample, false);
    EXPECT_EQ(beats.size(), seen);
    EXPECT_EQ(form->RateTimer.interval(), 3000);
    form->RateTimer.onTimer();
    EXPECT_EQ(form->HeartRate.text(), "0");
    EXPECT_EQ(form->Comment.text(), "You appear to be dead. Perhaps you should call 911");
}
