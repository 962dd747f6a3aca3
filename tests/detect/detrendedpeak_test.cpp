// The R peak's sample, found by summing only the samples near the largest excursion, is
// the one found by summing every sample's moving average in index order, to the last bit:
// on beats, on signals whose excursions tie exactly in integers (where the sums' rounding
// alone decides), at full scale and at the smallest values, with windows cut at the
// signal's start and at the newest sample.

#include "detect/cicdecimator.h"
#include "detect/detrendedpeak.h"
#include "detect/qrsfilter.h"
#include "syntheticecg.h"
#include "workingvalues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using detect::DetrendedPeak;

// The definition: every sample's excursion from its window's mean, the window summed in
// index order; the first largest, and a parabola through it and its neighbours.
double everySampleSummed(const detect::QrsFilter& f, std::uint64_t from, std::uint64_t at,
                         std::uint64_t now)
{
    constexpr std::uint64_t half = DetrendedPeak::kHalf;
    std::vector<double> d;
    for (std::uint64_t i = from; i <= at; ++i) {
        const std::uint64_t lo = i > half ? i - half : 0, hi = std::min(now, i + half);
        double sum = 0;
        for (std::uint64_t k = lo; k <= hi; ++k)
            sum += f.level(k);
        d.push_back(std::fabs(f.level(i) - sum / double(hi - lo + 1)));
    }
    std::size_t best = 0;
    double bestValue = -1;
    for (std::size_t k = 0; k < d.size(); ++k)
        if (d[k] > bestValue) {
            bestValue = d[k];
            best = k;
        }
    double offset = 0;
    if (best > 0 && best + 1 < d.size()) {
        const double curvature = d[best - 1] - 2 * bestValue + d[best + 1];
        if (curvature < 0)
            offset = std::clamp(0.5 * (d[best - 1] - d[best + 1]) / curvature, -0.5, 0.5);
    }
    return double(from + best) + offset;
}

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Signal {
    std::string name;
    std::function<std::int64_t(std::size_t)> value; // the decimator's output at a sample
};

std::vector<std::int64_t> decimatedEcg()
{
    detect::test::EcgSettings s;
    s.seconds = 12;
    s.pattern = {{'N', 1.0}, {'V', 0.6}, {'N', 1.4}};
    s.wander = 0.1;
    s.bursts = {{6, 3, 0.08}};
    return detect::test::workingValues(detect::test::makeEcg(s).samples);
}

TEST(DetrendedPeak, IsTheSampleOfEveryAverageSummedInIndexOrder)
{
    constexpr std::int64_t full = 32767 * detect::CicDecimator::kGain;
    const std::vector<std::int64_t> ecg = decimatedEcg();
    std::uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::int64_t(seed >> 16) % 7 - 3;
    };
    const std::vector<Signal> signals = {
        {"beats in wander and noise", [&](std::size_t i) { return ecg[i % ecg.size()]; }},
        {"constant: every excursion ties", [](std::size_t) { return std::int64_t(1234567); }},
        {"unit square wave: ties in integers",
         [](std::size_t i) { return std::int64_t((i / 11) % 2); }},
        {"steps of thirds of the level's unit",
         [](std::size_t i) { return std::int64_t(7 * ((i / 5) % 3)) + 1000000007; }},
        {"full scale either way", [](std::size_t i) { return (i / 4) % 2 ? full : -full; }},
        {"smallest values at random", [&](std::size_t) { return random(); }},
        {"smallest steps at random on a large offset",
         [&](std::size_t) { return 3000000000000 + random(); }},
    };
    const detect::Tuning tuning;
    for (const Signal& s : signals) {
        SCOPED_TRACE(s.name);
        detect::QrsFilter filter(tuning);
        filter.prime(s.value(0));
        for (std::size_t t = 0; t < 1800; ++t) {
            const std::int64_t value = s.value(t);
            double energy = 0;
            filter.push(&value, 1, &energy);
            // A peak decided at once, 13 samples after it, and after the whole window.
            for (const std::uint64_t back : {0u, 13u, 40u}) {
                if (t < back)
                    continue;
                const std::uint64_t at = t - back;
                const std::uint64_t from = at > 33 ? at - 33 : 0;
                const double found = DetrendedPeak::find(filter, from, at, t);
                const double expected = everySampleSummed(filter, from, at, t);
                ASSERT_EQ(bits(found), bits(expected)) << "peak at " << at << ", newest " << t;
            }
        }
    }
}

} // namespace
