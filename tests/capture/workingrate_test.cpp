// A channel resampled once to the detector's working rate: the values stand for the times
// they claim (no delay), keep the band's amplitude, and number N x out / in; a long stream
// comes out the same in any cut into reads, and the linear path's values are its
// definition's to the last bit.

#include "capture/records/workingrate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace capture {
namespace {

constexpr double kOut = 300;

// A sine of `hz` at `rate` for `seconds`, pulled in blocks.
WorkingRate sine(double rate, double hz, double seconds, std::vector<float>& signal)
{
    signal.resize(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    std::size_t at = 0;
    auto made = WorkingRate::make(rate, kOut, [&signal, at](float* out, std::size_t n) mutable {
        const std::size_t k = std::min(n, signal.size() - at);
        std::copy_n(signal.begin() + std::ptrdiff_t(at), k, out);
        at += k;
        return k;
    });
    EXPECT_TRUE(made) << made.error().reason;
    return std::move(made).value();
}

std::vector<float> readAll(WorkingRate& w, std::size_t block)
{
    std::vector<float> out;
    std::vector<float> buffer(block);
    while (const std::size_t n = w.read(buffer.data(), block))
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    return out;
}

TEST(WorkingRate, ValuesStandForTheirTimesAtTheBandsAmplitude)
{
    struct Case {
        double rate;
        bool linear;
    };
    // Upsampled, the MIT-BIH rate, a fast record (linear still) and one through the sinc
    // converter.
    for (const Case c : {Case{250, true}, Case{360, true}, Case{1000, true}, Case{2048, false}}) {
        SCOPED_TRACE(c.rate);
        for (const double hz : {5.0, 17.0}) {
            std::vector<float> signal;
            WorkingRate w = sine(c.rate, hz, 20, signal);
            EXPECT_EQ(w.linear(), c.linear);
            const std::vector<float> out = readAll(w, 4096);
            EXPECT_NEAR(double(out.size()), 20 * kOut, 2);
            EXPECT_EQ(w.framesRead(), signal.size());
            // The decimator's droop: sinc(f / 300)^3 over sinc(f / 900)^3, under 0.3 dB here.
            double worst = 0;
            for (std::size_t m = 30; m + 30 < out.size(); ++m) {
                const double expected =
                    0.5 * std::sin(2 * std::numbers::pi * hz * double(m) / kOut);
                worst = std::max(worst, std::abs(double(out[m]) - expected));
            }
            // A delay of one output (3.3 ms) would be 0.05 at 5 Hz and 0.18 at 17 Hz.
            EXPECT_LT(worst, 0.5 * 0.035) << hz << " Hz";
        }
    }
}

TEST(WorkingRate, TheCutIntoReadsChangesNothingAndTheEndHoldsTheLastValue)
{
    std::vector<float> signal;
    WorkingRate whole = sine(360, 7, 30, signal);
    const std::vector<float> expected = readAll(whole, 100000);
    for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        WorkingRate cut = sine(360, 7, 30, signal);
        EXPECT_EQ(readAll(cut, block), expected) << block;
    }
    // A constant stays exactly that constant, to its first and last value.
    std::vector<float> flat(1000, 0.25f);
    std::size_t at = 0;
    auto w = WorkingRate::make(360, kOut, [&](float* out, std::size_t n) {
        const std::size_t k = std::min(n, flat.size() - at);
        std::copy_n(flat.begin() + std::ptrdiff_t(at), k, out);
        at += k;
        return k;
    });
    ASSERT_TRUE(w);
    for (const float v : readAll(*w, 64))
        EXPECT_FLOAT_EQ(v, 0.25f);
    // A ratio libsamplerate cannot make is refused.
    EXPECT_FALSE(WorkingRate::make(300 * 3 * 300, kOut, [](float*, std::size_t) { return 0; }));
}

// The linear path by its definition, value by value: fine value n at input position
// n x step between its neighbours (held past the end), then the decimator's taps, as one
// expression where its whole window is there and as a clamped sum at either end. The
// resampler works in runs between refills; every value must be this to the last bit.
std::vector<float> byDefinition(const std::vector<float>& x, double rate)
{
    const double step = rate / (3 * kOut);
    std::vector<float> fine;
    for (std::uint64_t n = 0;; ++n) {
        const double at = double(n) * step;
        const auto i = std::uint64_t(at);
        if (i >= x.size())
            break;
        fine.push_back(i + 1 < x.size() ? x[i] + float(at - double(i)) * (x[i + 1] - x[i]) : x[i]);
    }
    const float taps[7] = {1, 3, 6, 7, 6, 3, 1};
    std::vector<float> out;
    const auto length = std::int64_t(fine.size());
    for (std::int64_t c = 0; c < length; c += 3) {
        if (c >= 3 && c + 3 < length) {
            const float* f = fine.data() + c - 3;
            out.push_back((f[0] + f[6] + 3 * (f[1] + f[5]) + 6 * (f[2] + f[4]) + 7 * f[3]) / 27);
            continue;
        }
        float sum = 0;
        for (int k = 0; k < 7; ++k)
            sum += taps[k] * fine[std::size_t(std::clamp<std::int64_t>(c + k - 3, 0, length - 1))];
        out.push_back(sum / 27);
    }
    return out;
}

TEST(WorkingRate, LinearValuesAreTheDefinitionsToTheLastBitInAnyCut)
{
    // Noise, so that no rounding hides behind a smooth signal; rates that upsample, the
    // MIT-BIH one, one that is no fraction of 900 and the fastest still linear.
    std::vector<float> x(20011);
    std::uint32_t seed = 12345;
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    for (const double rate : {128.0, 250.0, 360.0, 257.3, 1000.0, 1719.0}) {
        const std::vector<float> expected = byDefinition(x, rate);
        // The input given a value at a time, in odd pieces, in whole blocks; read likewise.
        for (const std::size_t piece : {std::size_t(1), std::size_t(37), std::size_t(100000)}) {
            for (const std::size_t block : {std::size_t(1), std::size_t(61), std::size_t(4096)}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, pieces of " << piece << ", reads of " << block);
                std::size_t at = 0;
                auto w = WorkingRate::make(rate, kOut, [&](float* out, std::size_t n) {
                    const std::size_t k = std::min({n, piece, x.size() - at});
                    std::copy_n(x.begin() + std::ptrdiff_t(at), k, out);
                    at += k;
                    return k;
                });
                ASSERT_TRUE(w);
                ASSERT_TRUE(w->linear());
                const std::vector<float> got = readAll(*w, block);
                ASSERT_EQ(got.size(), expected.size());
                for (std::size_t m = 0; m < got.size(); ++m)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[m]),
                              std::bit_cast<std::uint32_t>(expected[m]))
                        << "output " << m;
            }
        }
    }
}

} // namespace
} // namespace capture
