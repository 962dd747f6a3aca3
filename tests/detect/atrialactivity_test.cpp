// P-wave presence on made stretches of the 300 Hz signal before each QRS: the same P wave
// every beat, disorganised f waves, and atrial flutter's sawtooth with a varying block; and
// through the detector, on a made ECG whose sinus beats have P waves and whose ventricular
// ones have none.

#include "detect/atrialactivity.h"
#include "detect/qrsdetector.h"
#include "syntheticecg.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace detect::test {
namespace {

constexpr int kLength = AtrialActivity::kLength;
using Stretch = std::array<double, kLength>;
constexpr double kRate = 300;

// The mean presence of beats 10 to 60 of a run of stretches made by `make(beat)`.
template <class Make> double meanPresence(Make make)
{
    AtrialActivity atria;
    double sum = 0;
    int n = 0;
    for (int beat = 0; beat < 60; ++beat) {
        const Stretch s = make(beat);
        const float p = atria.beat(s, true);
        if (beat >= 10) {
            EXPECT_FALSE(std::isnan(p)) << "beat " << beat;
            sum += p;
            ++n;
        }
    }
    return sum / n;
}

TEST(AtrialActivity, TellsPWavesAndFlutterFromFibrillation)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    // Each stretch begins 300 ms before the R peak; sample k is at (k - kFrom) / 300 s.
    const auto at = [](int k) { return (k - AtrialActivity::kFrom) / kRate; };

    // A 100 ms P wave 160 ms before the R peak, on a wandering baseline, with noise at a
    // tenth of its height.
    const double sinus = meanPresence([&](int beat) {
        Stretch s;
        const double offset = 30 * std::sin(beat * 0.7), slope = 200 * std::sin(beat * 1.3);
        for (int k = 0; k < kLength; ++k) {
            const double t = at(k);
            s[std::size_t(k)] = 100 * std::exp(-std::pow((t + 0.16) / 0.025, 2)) + offset +
                                slope * t + 10 * noise(random);
        }
        return s;
    });
    // f waves: three waves of 4-9 Hz of random phase, amplitude and frequency each beat.
    const double fibrillation = meanPresence([&](int) {
        Stretch s{};
        for (int w = 0; w < 3; ++w) {
            const double f = 4 + 5 * uniform(random),
                         phase = 2 * std::numbers::pi * uniform(random);
            const double a = 20 + 30 * uniform(random);
            for (int k = 0; k < kLength; ++k)
                s[std::size_t(k)] += a * std::sin(2 * std::numbers::pi * f * at(k) + phase);
        }
        for (double& v : s)
            v += 5 * noise(random);
        return s;
    });
    // Flutter: a 5 Hz sawtooth (300 a minute) throughout, each QRS 240 ms after the onset of
    // the F wave it follows, with a block of 2, 3 or 4 waves at random: irregular R-R
    // intervals, a fixed relation of F waves and QRS.
    const double flutter = meanPresence([&](int) {
        Stretch s;
        for (int k = 0; k < kLength; ++k) {
            const double phase = std::fmod((at(k) + 0.24) * 5 + 10, 1.0);
            s[std::size_t(k)] =
                60 * (phase < 0.8 ? phase / 0.8 : (1 - phase) / 0.2) + 5 * noise(random);
        }
        return s;
    });
    EXPECT_GT(sinus, 0.8);
    EXPECT_GT(flutter, 0.8);
    EXPECT_LT(std::fabs(fibrillation), 0.3);
}

// Nothing is said before the template has been taught, nor of a flat stretch; beats that
// do not teach (V, S) leave the P wave's template as it was.
TEST(AtrialActivity, LearnsFromNormalBeatsOnly)
{
    AtrialActivity atria;
    Stretch p, other;
    for (int k = 0; k < kLength; ++k) {
        p[std::size_t(k)] = std::exp(-std::pow((k - 40) / 8.0, 2));
        other[std::size_t(k)] = std::sin(k / 5.0);
    }
    for (int beat = 0; beat < AtrialActivity::kLearnBeats; ++beat)
        EXPECT_TRUE(std::isnan(atria.beat(p, true)));
    EXPECT_GT(atria.beat(p, true), 0.99);
    EXPECT_TRUE(std::isnan(atria.beat(Stretch{}, true)));
    const float unlike = atria.beat(other, false);
    EXPECT_LT(unlike, 0.9);
    for (int beat = 0; beat < 50; ++beat)
        EXPECT_EQ(atria.beat(other, false), unlike);
    EXPECT_GT(atria.beat(p, true), 0.99);
}

// Through the detector: once it has learnt, a sinus beat's presence is high, and a
// ventricular beat, which has no P wave before it, has a low one.
TEST(AtrialActivity, DetectorsBeatsCarryIt)
{
    EcgSettings settings;
    settings.seconds = 40;
    settings.pattern = {{'N', 1}, {'N', 1}, {'N', 1}, {'V', 0.7}, {'N', 1.3}};
    const Ecg ecg = makeEcg(settings);
    QrsDetector detector;
    std::vector<Beat> beats;
    auto onBeat = [&](const Beat& b) { beats.push_back(b); };
    detector.process(ecg.samples, onBeat);
    detector.finish(onBeat);
    int normal = 0, ventricular = 0;
    for (const Beat& b : beats) {
        if (b.peakSample < 10 * 44100)
            continue; // learning
        if (b.type == 'N') {
            EXPECT_GT(b.pWave, 0.8) << b.peakSample;
            ++normal;
        } else if (b.type == 'V') {
            EXPECT_LT(b.pWave, 0.5) << b.peakSample;
            ++ventricular;
        }
    }
    EXPECT_GT(normal, 20);
    EXPECT_GT(ventricular, 5);
}

} // namespace
} // namespace detect::test
