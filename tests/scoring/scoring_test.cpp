#include "scoring/scoring.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

std::vector<scoring::DetectedBeat> beatsOf(const std::string& log, double graphSeconds = 6,
                                           double width = 532)
{
    std::istringstream in(log);
    std::string error;
    const auto beats = scoring::readBeatLog(in, graphSeconds, width, &error);
    EXPECT_TRUE(beats) << error;
    return beats.value_or(std::vector<scoring::DetectedBeat>{});
}

scoring::DetectedBeat at(double time, std::optional<double> rate = 60)
{
    return {time, time + 0.1, rate};
}

// Beats around two ends of sweep on a 6 s graph 532 columns wide. The refresh at 6000 ms
// finds a beat left of the cursor before it hands the buffer back; the refresh at 6050 ms
// still draws the last columns of the first sweep (right of the old cursor) and then the
// first column of the second.
TEST(LogBeatTimes, PlacesEachBeatInTheSweepItWasDrawnIn)
{
    const auto beats = beatsOf("time_ms,event,column,heart_rate,trigger_level,comment\n"
                               "850,beat,73,71.9,,Dum de dum de do\n"
                               "3000,no-beat,,0,,\"You appear to be dead, call 911\"\n"
                               "6000,beat,520,72.0,,Dum de dum de do\n"
                               "6000,sweep,,,0.306513409961686,\n"
                               "6050,beat,530,72.0,,Dum de dum de do\n"
                               "6050,beat,0,Text3,,Dum de dum de do\n"
                               "6900,beat,74,70.1,,Dum de dum de do\n"
                               "12000,sweep,,,0.3,\n"
                               "12100,beat,531,70.1,,Dum de dum de do\n"
                               "12100,beat,2,70.1,,Dum de dum de do\n");
    struct Expected {
        double time, rowTime;
        std::optional<double> rate;
    };
    const Expected expected[] = {
        {73 / 532.0 * 6, 0.85, 71.9},     {520 / 532.0 * 6, 6.0, 72.0},
        {530 / 532.0 * 6, 6.05, 72.0},    {6.0, 6.05, std::nullopt},
        {6 + 74 / 532.0 * 6, 6.9, 70.1},  {6 + 531 / 532.0 * 6, 12.1, 70.1},
        {12 + 2 / 532.0 * 6, 12.1, 70.1},
    };
    ASSERT_EQ(beats.size(), std::size(expected));
    for (std::size_t i = 0; i < beats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(beats[i].time, expected[i].time, 1e-9);
        EXPECT_DOUBLE_EQ(beats[i].rowTime, expected[i].rowTime);
        EXPECT_EQ(beats[i].rate, expected[i].rate);
    }
}

// A sweep starts when the refresh that handed the buffer back ran, which need not be a
// whole number of graph times when the graph time is not a multiple of the 50 ms tick.
TEST(LogBeatTimes, ASweepStartsAtItsSweepRow)
{
    const auto beats = beatsOf("header\n"
                               "1050,sweep,,,0.5,\n"
                               "1100,beat,519,60,,\n"
                               "1300,beat,10,60,,\n",
                               1.02, 520);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_NEAR(beats[0].time, 519 / 520.0 * 1.02, 1e-9);
    EXPECT_NEAR(beats[1].time, 1.05 + 10 / 520.0 * 1.02, 1e-9);
}

// The QRS detector's beats carry their R peak's time; the column does not place them.
TEST(LogBeatTimes, ASignalTimeIsTheBeatsTime)
{
    const auto beats = beatsOf("header\n"
                               "1100,beat,519,60,,Dum,812.5\n"
                               "1300,beat,10,60,,Dum,\n",
                               1.02, 520);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_DOUBLE_EQ(beats[0].time, 0.8125);
    EXPECT_NEAR(beats[1].time, 10 / 520.0 * 1.02, 1e-9);
}

TEST(LogBeatTimes, RejectsARowThatIsNotOne)
{
    for (const char* log :
         {"header\nbeat,12\n", "header\n100,beat,,60,,\n", "header\n100,beat,3,60,,,x\n"}) {
        std::istringstream in(log);
        std::string error;
        EXPECT_FALSE(scoring::readBeatLog(in, 6, 532, &error)) << log;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(ReferenceBeats, ReadsTimesAndRejectsThemOutOfOrder)
{
    std::istringstream good("time_s,symbol\n0.2139,N\n1.0278,V\n");
    const auto times = scoring::readReference(good, nullptr);
    ASSERT_TRUE(times);
    EXPECT_EQ(*times, (std::vector<double>{0.2139, 1.0278}));

    std::istringstream bad("time_s,symbol\n1.5,N\n1.2,N\n");
    std::string error;
    EXPECT_FALSE(scoring::readReference(bad, &error));
    EXPECT_EQ(error, "line 3: the times are not in ascending order");
}

TEST(BeatMatching, PairsEachBeatOnceClosestFirstWithinTheWindow)
{
    const std::vector<double> reference{1.0, 2.0, 3.0, 4.0};
    // 0.92 and 1.04 both lie near 1.0: the closer one takes it and 0.92 is a false beat.
    // 2.149 is inside the window, 3.151 outside; nothing comes near 4.0.
    const std::vector<scoring::DetectedBeat> detected{at(0.92), at(1.04), at(2.149), at(3.151)};
    const scoring::Score s = scoring::score(detected, reference, 0.15);
    EXPECT_EQ(s.references, 4u);
    EXPECT_EQ(s.detected, 4u);
    EXPECT_EQ(s.matched, 2u);
}

TEST(BeatMatching, AClosePairIsNotStolenByAnEarlierBeat)
{
    // Taken in time order, the first detection would take 1.0 (0.05 away), and the second
    // (0.01 from it) would have nothing left within the window, 0.84 being 0.17 away.
    // Closest first, the second takes 1.0 and the first 0.84 (0.11 away).
    const std::vector<double> reference{0.84, 1.0};
    const std::vector<scoring::DetectedBeat> detected{at(0.95), at(1.01)};
    EXPECT_EQ(scoring::score(detected, reference, 0.15).matched, 2u);
}

TEST(BeatMatching, RateErrorIsAgainstTheIntervalEndingAtTheMatchedBeat)
{
    const std::vector<double> reference{1.0, 2.0, 2.5, 3.5};
    // The first reference beat has no interval before it; a beat without a shown rate
    // counts as found but has no rate error; 3.5 follows an interval of 1 s (60 per
    // minute).
    const std::vector<scoring::DetectedBeat> detected{at(1.0, 70), at(2.0, std::nullopt),
                                                      at(2.52, 110), at(3.49, 63.5)};
    const scoring::Score s = scoring::score(detected, reference, 0.15);
    EXPECT_EQ(s.matched, 4u);
    ASSERT_EQ(s.rateErrors.size(), 2u);
    EXPECT_NEAR(s.rateErrors[0], 10.0, 1e-9); // 60 / 0.5 = 120
    EXPECT_NEAR(s.rateErrors[1], 3.5, 1e-9);
}

TEST(BeatMatching, AKnownRateCountsEveryShownRate)
{
    const scoring::Score s =
        scoring::scoreAgainstRate({at(1, 79), at(2, std::nullopt), at(3, 82.5)}, 80);
    EXPECT_EQ(s.detected, 3u);
    EXPECT_EQ(s.references, 0u);
    EXPECT_EQ(s.rateErrors, (std::vector<double>{1.0, 2.5}));
    // From a time on: the rows before it do not count (at() writes each row 0.1 s late).
    EXPECT_EQ(scoring::scoreAgainstRate({at(1, 79), at(3, 82.5)}, 80, 2).rateErrors,
              (std::vector<double>{2.5}));
}

TEST(ErrorPercentile, InterpolatesBetweenTheClosestRanks)
{
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    const Case cases[] = {
        {{5}, 95, 5},       {{3, 1, 2, 4}, 50, 2.5}, {{1, 2, 3, 4, 5}, 50, 3},
        {{0, 10}, 95, 9.5}, {{1, 2, 3, 4}, 0, 1},    {{1, 2, 3, 4}, 100, 4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scoring::percentile(c.values, c.p).value(), c.expected) << c.p;
    EXPECT_FALSE(scoring::percentile({}, 50));
}

TEST(CsvFields, QuotedFieldsKeepTheirCommasAndQuotes)
{
    EXPECT_EQ(scoring::csvFields("1,\"a, \"\"b\"\"\",,x\r"),
              (std::vector<std::string>{"1", "a, \"b\"", "", "x"}));
}

} // namespace
