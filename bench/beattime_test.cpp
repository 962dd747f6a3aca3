// The beat times that the accuracy figures rest on: pulses at known times through a real
// analysis, placed back in the signal from their sweep and column.

#include "analysis/analysis.h"
#include "scoring/scoring.h"
#include "soundfiles.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sstream>
#include <vector>

namespace {

std::string analyzeToLog(const analysis::Settings& settings)
{
    std::FILE* log = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    EXPECT_EQ(analysis::analyze(settings, log, errors), 0);
    std::rewind(log);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, log))
        text.append(buffer, n);
    std::fclose(log);
    std::fclose(errors);
    return text;
}

class PulseTrainBeatTimes : public ::testing::TestWithParam<int> {};

// Pulses of 40 ms on a 3 s graph (5.6 ms a column), with a typed level so that every pulse
// is found from the first sweep on. 2.955 and 8.955 lie right of the cursor when their
// sweep ends: the refresh after the sweep row finds them. 5.915 is found by the refresh
// that ends the second sweep, before its row.
TEST_P(PulseTrainBeatTimes, EachPulseIsPlacedWithinOneColumnOfItsStart)
{
    const int rate = GetParam();
    const std::vector<double> wanted{0.40,  1.30, 2.10, 2.955, 3.60, 4.50,
                                     5.915, 6.70, 7.50, 8.955, 9.80};
    std::vector<std::int16_t> signal(std::size_t(10.5 * rate), 0);
    std::vector<double> starts;
    for (const double t : wanted) {
        const auto first = std::size_t(std::lround(t * rate));
        starts.push_back(double(first) / rate);
        for (std::size_t i = first; i < first + std::size_t(0.04 * rate); ++i)
            signal[i] = 24000;
    }
    TempFolder dir;
    const auto wav = dir.file("pulses.wav");
    ASSERT_TRUE(writeSoundFile(wav, signal, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    const double graphSeconds = 3, width = 532;
    analysis::Settings settings;
    settings.file = wav.string();
    settings.graphTime = std::to_string(int(graphSeconds));
    settings.triggerLevel = ".5";
    settings.graphWidth = int(width);
    settings.graphHeight = 261;
    std::istringstream log(analyzeToLog(settings));
    std::string error;
    const auto beats = scoring::readBeatLog(log, graphSeconds, width, &error);
    ASSERT_TRUE(beats) << error;
    ASSERT_EQ(beats->size(), starts.size());
    const double column = graphSeconds / width;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(wanted[i]);
        // The first column above the level: the pulse fills more than half of it.
        EXPECT_GT((*beats)[i].time, starts[i] - column);
        EXPECT_LT((*beats)[i].time, starts[i] + column + 1.0 / rate);
        // Drawn one or two refreshes after its samples came.
        EXPECT_GE((*beats)[i].rowTime - (*beats)[i].time, 0.05 - 1e-9);
        EXPECT_LE((*beats)[i].rowTime - (*beats)[i].time, 0.1 + column);
    }
    // Scored against themselves, every pulse is found.
    const scoring::Score s = scoring::score(*beats, starts, 0.15);
    EXPECT_EQ(s.matched, starts.size());
}

// At the file's own rate and at the records' 360 Hz, which the analysis resamples.
INSTANTIATE_TEST_SUITE_P(FileRates, PulseTrainBeatTimes, ::testing::Values(44100, 360));

} // namespace
