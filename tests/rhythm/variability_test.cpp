#include "rhythm/variability.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Case {
    std::vector<double> intervals;
    std::optional<double> sdnn, rmssd, pnn50;
};

// Worked by hand. 800 850 780 900 820: mean 830, squared deviations 8,800 / 4 = 2,200;
// successive differences 50 -70 120 -80, squares 28,200 / 4 = 7,050, three of them over
// 50 ms (50 itself is not). Bigeminy 600 1000 600 1000: 160,000 / 3; differences of 400.
TEST(Variability, TimeDomainFiguresOfATable)
{
    const Case cases[] = {
        {{800, 850, 780, 900, 820}, 46.9041576, 83.9642781, 75.0},
        {{1000, 1000, 1000}, 0.0, 0.0, 0.0},
        {{600, 1000, 600, 1000}, 230.9401077, 400.0, 100.0},
        {{900}, std::nullopt, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervals.size());
        const rhythm::Variability v = rhythm::variability(c.intervals);
        EXPECT_EQ(v.intervals, c.intervals.size());
        ASSERT_EQ(v.sdnnMs.has_value(), c.sdnn.has_value());
        if (!c.sdnn)
            continue;
        EXPECT_NEAR(*v.sdnnMs, *c.sdnn, 1e-6);
        EXPECT_NEAR(*v.rmssdMs, *c.rmssd, 1e-6);
        EXPECT_NEAR(*v.pnn50, *c.pnn50, 1e-9);
    }
}

// A stretch of the history: its beats from `from` to `to` inclusive, the rates shown with
// them, and the intervals that end at them.
TEST(Variability, SummaryOfAStretch)
{
    rhythm::BeatHistory history;
    history.add({0, std::nullopt, std::nullopt}); // the first beat: no interval
    history.add({800, 800, 75.0});
    history.add({1650, 850, 70.5});
    history.add({2430, 780, 76.9});
    history.add({3330, 900, std::nullopt}); // the rate box held a text
    history.add({4150, 820, 73.1});
    const rhythm::Summary all = rhythm::summarize(history, 0, 1e9);
    EXPECT_EQ(all.beats, 6u);
    EXPECT_DOUBLE_EQ(*all.minRate, 70.5);
    EXPECT_DOUBLE_EQ(*all.maxRate, 76.9);
    EXPECT_NEAR(*all.meanRate, 60000.0 / 830.0, 1e-9);
    EXPECT_NEAR(*all.variability.sdnnMs, 46.9041576, 1e-6);

    const rhythm::Summary middle = rhythm::summarize(history, 1650, 3330);
    EXPECT_EQ(middle.beats, 3u);
    EXPECT_EQ(middle.variability.intervals, 3u);
    EXPECT_DOUBLE_EQ(*middle.maxRate, 76.9);

    const rhythm::Summary none = rhythm::summarize(history, 5000, 6000);
    EXPECT_EQ(none.beats, 0u);
    EXPECT_FALSE(none.meanRate);
    EXPECT_FALSE(none.minRate);
}

} // namespace
