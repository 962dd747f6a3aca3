// The beat finder's decisions in runs of samples (the working rate's entry, with the filters
// a block ahead) settle the same beats at the same samples as one sample at a time with
// the filters at that sample.

#include "detect/beatfinder.h"
#include "detect/qrsfilter.h"
#include "syntheticecg.h"
#include "workingvalues.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Made-up ECG brought to 300 Hz (each 147 samples' sum, the decimator's units): sinus beats
// with a ventricular one in four and premature ones, wander and a burst of noise, so that
// beats, T waves, forerunners and noise peaks are all decided.
std::vector<std::int64_t> workingEcg()
{
    detect::test::EcgSettings s;
    s.seconds = 60;
    s.pattern = {{'N', 1.0}, {'N', 1.0}, {'V', 0.6}, {'N', 1.4}, {'N', 0.7, 0.5}};
    s.wander = 0.1;
    s.bursts = {{30, 4, 0.08}};
    return detect::test::workingValues(detect::test::makeEcg(s).samples);
}

using Settled = std::vector<std::pair<std::uint64_t, double>>; // sample, R-peak position

TEST(BeatFinder, RunsSettleTheBeatsOfOneSampleAtATime)
{
    const std::vector<std::int64_t> input = workingEcg();
    const detect::Tuning tuning;
    std::array<double, detect::BeatFinder::kMaxPerStep> found;

    detect::QrsFilter oneFilter(tuning);
    detect::BeatFinder one(tuning);
    oneFilter.prime(input[0]);
    Settled single;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double energy = oneFilter.push(input[i]);
        const int n = one.step(oneFilter, energy, i, found);
        for (int k = 0; k < n; ++k)
            single.emplace_back(i, found[std::size_t(k)]);
    }

    detect::QrsFilter blockFilter(tuning);
    detect::BeatFinder runs(tuning);
    blockFilter.prime(input[0]);
    Settled blocked;
    for (std::size_t at = 0; at < input.size(); at += detect::BeatFinder::kAhead) {
        const std::size_t n = std::min<std::size_t>(detect::BeatFinder::kAhead, input.size() - at);
        std::array<double, detect::BeatFinder::kAhead> energies;
        blockFilter.push(input.data() + at, n, energies.data());
        for (std::size_t k = 0; k < n;) {
            int beats = 0;
            k += runs.step(blockFilter, energies.data() + k, n - k, at + k, found, beats);
            for (int b = 0; b < beats; ++b)
                blocked.emplace_back(at + k - 1, found[std::size_t(b)]);
        }
    }

    EXPECT_GT(single.size(), 60u); // beats were found at all
    EXPECT_EQ(blocked, single);
    EXPECT_EQ(runs.beatLevel(), one.beatLevel());
    EXPECT_EQ(runs.restLevel(), one.restLevel());
}

} // namespace
