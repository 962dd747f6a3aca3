// The decimator from 44,100 to 500 Hz: its rate, its band and its delay.

#include "ecgtrace/tracedecimator.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using ecgtrace::TraceDecimator;

std::vector<std::int16_t> decimate(const std::vector<std::int16_t>& in, std::size_t block = 512)
{
    TraceDecimator d;
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < in.size(); at += block)
        d.process(in.data() + at, std::min(block, in.size() - at),
                  [&out](std::int16_t v) { out.push_back(v); });
    return out;
}

std::vector<std::int16_t> tone(double hz, double amplitude, double seconds)
{
    std::vector<std::int16_t> x(std::size_t(seconds * 44100));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::int16_t(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / 44100)));
    return x;
}

// Two seconds give 1,000 samples (less the few whose input has not come yet), whatever the
// blocks; tones in the ECG's band keep their height, those the trace cannot hold are gone
// rather than folded back.
TEST(TraceDecimator, PassesTheBandAndStopsWhatWouldFold)
{
    const struct {
        double hz;
        double lowest, highest; // of the output's amplitude over the input's
    } cases[] = {
        {1, 0.99, 1.01},  {10, 0.99, 1.01}, {50, 0.99, 1.01},  {150, 0.97, 1.01},
        {300, 0, 0.0003}, {480, 0, 0.0003}, {1000, 0, 0.0003}, {9000, 0, 0.0003},
    };
    for (const auto& c : cases) {
        const auto out = decimate(tone(c.hz, 20000, 2), c.hz < 100 ? 100 : 4096);
        ASSERT_NEAR(double(out.size()), 1000, 20) << c.hz << " Hz";
        // After the filter has filled; by the RMS, as the samples may miss the crests.
        // Over whole periods (of the output's, for the tones below 250 Hz).
        const double period = 500 / c.hz;
        const std::size_t n =
            c.hz < 250 ? std::size_t(std::floor(double(out.size() - 100) / period) * period)
                       : out.size() - 100;
        double sum = 0;
        for (std::size_t i = 100; i < 100 + n; ++i)
            sum += double(out[i]) * out[i];
        const double gain = std::sqrt(2 * sum / double(n)) / 20000;
        EXPECT_GE(gain, c.lowest) << c.hz << " Hz";
        EXPECT_LE(gain, c.highest) << c.hz << " Hz";
    }
}

// A narrow pulse at input sample p peaks at outputIndexOf(p), so a beat's R peak falls on
// the trace's.
TEST(TraceDecimator, APulseLandsWhereOutputIndexOfSays)
{
    for (const std::uint64_t p : {20000ull, 30123ull, 44100ull * 3 + 77}) {
        std::vector<std::int16_t> in(44100 * 4, 0);
        for (int k = -200; k <= 200; ++k) // a 10 ms Gaussian, like a QRS
            in[std::size_t(std::int64_t(p) + k)] =
                std::int16_t(std::lround(20000 * std::exp(-0.5 * (k / 100.0) * (k / 100.0))));
        const auto out = decimate(in);
        const auto peak = std::size_t(std::max_element(out.begin(), out.end()) - out.begin());
        EXPECT_NEAR(double(peak), double(TraceDecimator::outputIndexOf(p)), 1) << p;
    }
}

} // namespace
