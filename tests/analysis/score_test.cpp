// --score: the beats of an analysed record against the reference beats it carries, as the
// benchmarks score them (150 ms, from 6 s on), on standard error and in the report.

#include "analysis/analysis.h"
#include "edffiles.h"
#include "soundfiles.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string contents(std::FILE* f)
{
    std::rewind(f);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
        text.append(buffer, n);
    return text;
}

// Pulses of 4 mV for 40 ms every 0.8 s for 20 s, in an EDF+ file at 500 Hz with an "N"
// annotation at each pulse but `unannotated`, and a "beat" annotation at `extra` (none
// when negative).
std::filesystem::path pulseRecord(const TempFolder& dir, int unannotated, double extra)
{
    EdfSignal ecg{"ECG II", "mV", 500, -10, 10, std::vector<double>(20 * 500, 0.0)};
    std::vector<EdfAnnotation> notes;
    for (int k = 0; k < 25; ++k) {
        const double at = 0.4 + 0.8 * k;
        for (int i = 0; i < 20; ++i)
            ecg.values[std::size_t(at * 500) + std::size_t(i)] = 4.0;
        if (k != unannotated)
            notes.push_back({at, "N"});
    }
    if (extra >= 0)
        notes.push_back({extra, "beat"});
    const auto path = dir.file("pulses.edf");
    EXPECT_TRUE(writeEdf(path, {ecg}, notes));
    return path;
}

struct AnalysisRun {
    int status;
    std::string errors;
};

AnalysisRun analyzeRecord(const std::filesystem::path& path, bool score,
                          const std::string& report = {})
{
    analysis::Settings settings;
    settings.file = path.string();
    settings.triggerLevel = ".5";
    settings.score = score;
    settings.report = report;
    std::FILE* log = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    const int status = analysis::analyze(settings, log, errors);
    AnalysisRun run{status, contents(errors)};
    std::fclose(log);
    std::fclose(errors);
    return run;
}

// From 6 s on there are 18 pulses (6.8 to 19.6 s). One left without an annotation is a
// detection no reference beat matches; an annotation where there is no pulse, a reference
// beat missed.
TEST(Score, TheSummaryCountsReferenceAndDetectedBeatsAndTheirMatches)
{
    struct Case {
        int unannotated;
        double extra;
        std::string summary;
    };
    const Case cases[] = {
        {-1, -1,
         "reference beats 18, detected 18, sensitivity 100.00%, positive predictivity 100.00%"},
        {12, -1,
         "reference beats 17, detected 18, sensitivity 100.00%, positive predictivity 94.44%"},
        {-1, 13.0,
         "reference beats 19, detected 18, sensitivity 94.74%, positive predictivity 100.00%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        TempFolder dir;
        const auto path = pulseRecord(dir, c.unannotated, c.extra);
        const auto report = dir.file("r.html");
        const AnalysisRun run = analyzeRecord(path, true, report.string());
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("heart-monitor: score against the annotations of '" +
                                  path.string() + "' (150 ms window, from 6 s): " + c.summary +
                                  "\n"),
                  std::string::npos)
            << run.errors;
        std::ifstream in(report);
        const std::string page{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(page.find("<table id=\"score\">"), std::string::npos);
        EXPECT_NE(page.find("<tr><th>detected</th><td>18</td></tr>"), std::string::npos);
    }
}

TEST(Score, WithoutScoreNothingIsSaidAndARecordWithoutReferenceBeatsFailsAtOnce)
{
    TempFolder dir;
    const AnalysisRun plain = analyzeRecord(pulseRecord(dir, -1, -1), false);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.errors.find("score"), std::string::npos) << plain.errors;

    const auto bare = dir.file("bare.edf");
    ASSERT_TRUE(writeEdf(bare, {{"ECG", "mV", 250, -10, 10, std::vector<double>(2500, 0.0)}}));
    const AnalysisRun none = analyzeRecord(bare, true);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.errors.find("cannot score '" + bare.string() + "'"), std::string::npos);
    EXPECT_NE(none.errors.find("carries no reference beats"), std::string::npos) << none.errors;
}

} // namespace
