/*
 * Feeds R-peak positions, as 44,100 Hz sample indices, to AveragedRate and checks the beats per
 * minute it gives: 60 over the mean, in seconds, of up to the last eight intervals. A table covers
 * the averaging; two further tests cover the states without a rate, peaks out of order and reset.
 */
#include "detect/averagedrate.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace detect {
namespace {

// Intervals in ms, turned into 44,100 Hz R-peak indices from a start of 1000 samples.
std::vector<std::uint64_t> peaksAfter(const std::vector<double>& intervalsMs)
{
    // One more peak than intervals, as the first only starts the count.
    std::vector<std::uint64_t> peaks{1000};
    // The cast cuts off fractions. Multiples of 10 ms are whole samples (10 ms is 441), which the
    // 1e-9 tolerance below needs; 333 ms would lose 0.3 of a sample and miss it.
    for (double ms : intervalsMs)
        peaks.push_back(peaks.back() + std::uint64_t(ms * 44.1));
    return peaks;
}

struct RateCase {
    const char* what;
    std::vector<double> intervalsMs;
    double bpm; // after the last beat
};

class AveragedRateTable : public testing::TestWithParam<RateCase> {};

TEST_P(AveragedRateTable, ReadsTheMeanOfTheLastEightIntervals)
{
    AveragedRate rate;
    std::optional<double> shown;
    for (std::uint64_t p : peaksAfter(GetParam().intervalsMs))
        shown = rate.addBeat(p);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(*shown, GetParam().bpm, 1e-9);
    EXPECT_EQ(rate.rate(), shown);
}

// Worked for the pause: seven intervals of 1 s and one of 3 s make 10 s over eight, so 60 * 8 / 10
// = 48.
INSTANTIATE_TEST_SUITE_P(
    Cases, AveragedRateTable,
    testing::Values(
        RateCase{"one interval", {1000}, 60},
        RateCase{"fewer than eight: all of them", {1000, 500}, 80},
        RateCase{"steady", std::vector<double>(20, 750), 80},
        // Short and long in turn: the mean interval, not the mean of the rates
        // (which would read 85.3).
        RateCase{"bigeminy", {500, 1000, 500, 1000, 500, 1000, 500, 1000}, 80},
        RateCase{"bigeminy, odd count", {500, 1000, 500, 1000, 500, 1000, 500}, 60.0 * 7 / 5.0},
        // Only the last eight count: the slow start is forgotten.
        RateCase{"older intervals drop out",
                 {2000, 2000, 2000, 600, 600, 600, 600, 600, 600, 600, 600},
                 100},
        RateCase{"250 per minute", std::vector<double>(10, 240), 250},
        RateCase{"a 3 s pause among 1 s beats",
                 {1000, 1000, 1000, 3000, 1000, 1000, 1000, 1000},
                 60.0 * 8 / 10}),
    [](const testing::TestParamInfo<RateCase>& info) {
        // gtest allows only letters, digits and underscores in these names, so the index stands in
        // for `what`.
        return "case" + std::to_string(info.index);
    });

TEST(AveragedRateTest, NoRateBeforeTheSecondBeat)
{
    AveragedRate rate;
    EXPECT_FALSE(rate.rate().has_value());
    EXPECT_FALSE(rate.addBeat(5000).has_value());
    EXPECT_TRUE(rate.addBeat(5000 + 44100).has_value());
}

TEST(AveragedRateTest, IgnoresAPeakNotAfterTheLastAndForgetsOnReset)
{
    AveragedRate rate;
    rate.addBeat(44100);
    rate.addBeat(88200);
    // A repeated peak must not count as an interval of zero: the rate stays at 60.
    EXPECT_DOUBLE_EQ(*rate.addBeat(88200), 60.0);
    EXPECT_DOUBLE_EQ(*rate.addBeat(1000), 60.0);
    rate.reset();
    EXPECT_FALSE(rate.rate().has_value());
    // Index 10 lies before the old peaks, yet after the reset it is simply a first beat, without a
    // rate.
    EXPECT_FALSE(rate.addBeat(10).has_value());
}

} // namespace
} // namespace detect
