// The QRS detector fed at its working rate (300 Hz): the same beats as from the 44,100 Hz
// stream of the same signal, in the same time base and units; the end decides the last.

#include "detect/qrsdetector.h"
#include "syntheticecg.h"

#include <bit>
#include <gtest/gtest.h>
#include <span>
#include <tuple>
#include <vector>

namespace detect {
namespace {

using test::Ecg;
using test::EcgSettings;
using test::makeEcg;

constexpr std::uint64_t kTolerance = 441; // 10 ms at 44,100 Hz

// The synthetic ECG at 300 Hz: every 147th sample of its 44,100 Hz samples. Its waves are
// smooth Gaussians with nothing near 150 Hz, so the picking folds nothing.
std::vector<float> atWorkingRate(const Ecg& ecg)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < ecg.samples.size(); i += 147)
        out.push_back(float(ecg.samples[i]));
    return out;
}

// A beat as reported, its measures by their bits (NaN where not measured equals itself).
using Reported = std::tuple<std::uint64_t, char, std::uint32_t, std::uint32_t>;

std::vector<Reported> reported(std::span<const float> values, std::size_t block, bool atrial = true)
{
    QrsDetector detector;
    detector.setAtrialMeasures(atrial);
    std::vector<Reported> beats;
    auto keep = [&](const Beat& b) {
        beats.emplace_back(b.peakSample, b.type, std::bit_cast<std::uint32_t>(b.pWave),
                           std::bit_cast<std::uint32_t>(b.organisation));
    };
    for (std::size_t at = 0; at < values.size(); at += block)
        detector.processWorking(values.subspan(at, std::min(block, values.size() - at)), keep);
    detector.finish(keep);
    return beats;
}

std::vector<std::uint64_t> fed(std::span<const float> values, std::size_t block)
{
    std::vector<std::uint64_t> peaks;
    for (const Reported& r : reported(values, block))
        peaks.push_back(std::get<0>(r));
    return peaks;
}

struct Case {
    const char* name;
    EcgSettings settings;
};

// In units the 44,100 Hz path's thresholds hold for: a small and a tall R wave, either
// polarity, with an offset and with mains hum.
TEST(QrsDetectorWorkingRate, FindsTheBeatsThe44100HzPathFinds)
{
    EcgSettings plain;
    plain.seconds = 30;
    EcgSettings tiny = plain;
    tiny.amplitude = 0.01;
    EcgSettings inverted = plain;
    inverted.inverted = true;
    inverted.tWave = 0.8;
    inverted.dc = 0.2;
    EcgSettings fast = plain;
    fast.rate = 180;
    EcgSettings hum = plain;
    hum.hum50 = 0.1;
    EcgSettings slowNoisy = plain;
    slowNoisy.rate = 40;
    slowNoisy.bursts = {{10, 10, 0.01}};
    const Case cases[] = {
        {"Plain", plain}, {"Tiny", tiny},      {"InvertedTallTWithOffset", inverted},
        {"Fast", fast},   {"MainsHum50", hum}, {"SlowInMuscleNoise", slowNoisy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ecg ecg = makeEcg(c.settings);
        QrsDetector live;
        std::vector<std::uint64_t> expected;
        auto keep = [&](const Beat& b) { expected.push_back(b.peakSample); };
        live.process(ecg.samples, keep);
        live.finish(keep);

        const std::vector<float> values = atWorkingRate(ecg);
        const std::vector<std::uint64_t> found = fed(values, 4096);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(double(found[k]), double(expected[k]), double(kTolerance)) << k;
        // Blocks of any size give the same beats, to the sample, with the same class and
        // measures: the filters run ahead of the decisions within a block, and what the
        // measures read back must still be held.
        const std::vector<Reported> whole = reported(values, 4096);
        EXPECT_EQ(reported(values, 1), whole);
        EXPECT_EQ(reported(values, 97), whole);
        // Without the atrial measures: the same beats and classes, and no measures.
        std::vector<Reported> plain = whole;
        const auto none = std::bit_cast<std::uint32_t>(Beat{}.pWave);
        for (Reported& r : plain)
            std::get<2>(r) = std::get<3>(r) = none;
        EXPECT_EQ(reported(values, 4096, false), plain);
    }
}

TEST(QrsDetectorWorkingRate, CountsIn44100HzSamplesAndTheEndDecidesTheLastBeat)
{
    EcgSettings s;
    s.seconds = 10;
    const Ecg ecg = makeEcg(s);
    std::vector<float> values = atWorkingRate(ecg);
    values.resize(std::size_t(ecg.peaks.back() / 147 + 9)); // ends 30 ms after a peak
    QrsDetector detector;
    std::vector<std::uint64_t> beats;
    auto keep = [&](const Beat& b) { beats.push_back(b.peakSample); };
    detector.processWorking(values, keep);
    EXPECT_EQ(detector.samplesFed(), values.size() * 147);
    ASSERT_FALSE(beats.empty());
    EXPECT_LT(beats.back() + kTolerance, ecg.peaks.back());
    detector.finish(keep);
    EXPECT_NEAR(double(beats.back()), double(ecg.peaks.back()), double(kTolerance));
    const std::size_t count = beats.size();
    detector.processWorking(values, keep); // done: takes nothing
    EXPECT_EQ(beats.size(), count);

    // Silence gives no beats.
    QrsDetector quiet;
    const std::vector<float> flat(3000, 1234.5f);
    quiet.processWorking(flat, keep);
    quiet.finish(keep);
    EXPECT_EQ(beats.size(), count);
}

} // namespace
} // namespace detect
