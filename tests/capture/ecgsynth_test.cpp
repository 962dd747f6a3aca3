#include "capture/sources/ecgsynth.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::size_t kMinute = 60 * 44100;

std::vector<std::int16_t> generate(capture::EcgSynth& synth, std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    synth.generate(samples.data(), count);
    return samples;
}

// R waves: rising crossings of half the peak, re-armed once the signal is back below a
// quarter of it (the noise crosses half the peak several times on each upstroke).
int countRWaves(const std::vector<std::int16_t>& s)
{
    const int peak = *std::max_element(s.begin(), s.end());
    int beats = 0;
    bool armed = true;
    for (const std::int16_t v : s) {
        if (armed && v > peak / 2) {
            ++beats;
            armed = false;
        } else if (v < peak / 4) {
            armed = true;
        }
    }
    return beats;
}

TEST(EcgSynth, RWavesComeAtTheRateAskedFor)
{
    for (const double bpm : {20.0, 40.0, 72.0, 150.0, 300.0}) {
        SCOPED_TRACE(bpm);
        capture::EcgSynth synth(bpm);
        EXPECT_NEAR(countRWaves(generate(synth, kMinute)), bpm, 1.0);
    }
}

TEST(EcgSynth, RWavesPeakAtAbout75PercentOfFullScale)
{
    for (const double bpm : {40.0, 150.0}) {
        SCOPED_TRACE(bpm);
        capture::EcgSynth synth(bpm);
        const std::vector<std::int16_t> s = generate(synth, 10 * 44100);
        const double peak = *std::max_element(s.begin(), s.end()) / 32768.0;
        const double trough = *std::min_element(s.begin(), s.end()) / 32768.0;
        EXPECT_GT(peak, 0.7);
        EXPECT_LT(peak, 0.82);
        EXPECT_GT(trough, -0.35); // the S wave dips well below the baseline, not to full scale
    }
}

// The paced source reads in blocks of whatever size is due: the signal must not depend on
// them.
TEST(EcgSynth, IsTheSameForASeedWhateverTheBlocks)
{
    capture::EcgSynth whole(72, 7);
    const std::vector<std::int16_t> reference = generate(whole, 5 * 44100);

    capture::EcgSynth pieces(72, 7);
    std::vector<std::int16_t> again;
    for (std::size_t block = 1; again.size() < reference.size(); block = block * 3 + 1) {
        const std::vector<std::int16_t> part =
            generate(pieces, std::min(block, reference.size() - again.size()));
        again.insert(again.end(), part.begin(), part.end());
    }
    EXPECT_EQ(again, reference);

    capture::EcgSynth otherSeed(72, 8);
    EXPECT_NE(generate(otherSeed, reference.size()), reference);
}

} // namespace
