// --score: the beats of an analysed record against the reference beats it carries, beat by
// beat as bxb scores them (150 ms, from 6 s on unless --score-from says otherwise, flutter
// left out), on standard error and in the report; --annotations: the beats as a WFDB
// annotation file.

#include "analysis/analysis.h"
#include "capture/wfdb/wfdbrecord.h"
#include "edffiles.h"
#include "soundfiles.h"

#include <cmath>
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
// when negative), and the annotations `more`.
std::filesystem::path pulseRecord(const TempFolder& dir, int unannotated, double extra,
                                  const std::vector<EdfAnnotation>& more = {})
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
    notes.insert(notes.end(), more.begin(), more.end());
    const auto path = dir.file("pulses.edf");
    EXPECT_TRUE(writeEdf(path, {ecg}, notes));
    return path;
}

struct AnalysisRun {
    int status;
    std::string errors;
};

AnalysisRun analyzeRecord(const std::filesystem::path& path, bool score,
                          const std::string& report = {}, std::optional<double> from = {},
                          const std::string& annotations = {})
{
    analysis::Settings settings;
    settings.file = path.string();
    settings.triggerLevel = ".5";
    settings.score = score;
    settings.report = report;
    settings.scoreFrom = from;
    settings.annotations = annotations;
    std::FILE* log = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    const int status = analysis::analyze(settings, log, errors);
    AnalysisRun run{status, contents(errors)};
    std::fclose(log);
    std::fclose(errors);
    return run;
}

// From 6 s on there are 18 pulses (6.0 to 19.6 s). One left without an annotation is a
// detection no reference beat matches; an annotation where there is no pulse, a reference
// beat missed. From 10 s on there are 13. The six pulses from 10.0 to 14.0 s in a flutter
// episode are neither reference beats nor false detections.
TEST(Score, TheSummaryCountsReferenceAndDetectedBeatsAndTheirMatches)
{
    struct Case {
        int unannotated;
        double extra;
        std::vector<EdfAnnotation> more;
        std::optional<double> from;
        std::string rules, summary;
        int detected;
    };
    const Case cases[] = {
        {-1,
         -1,
         {},
         {},
         "from 6 s, the default start",
         "reference beats 18, detected 18, sensitivity 100.00%, positive predictivity 100.00%",
         18},
        {12,
         -1,
         {},
         {},
         "from 6 s, the default start",
         "reference beats 17, detected 18, sensitivity 100.00%, positive predictivity 94.44%",
         18},
        {-1,
         13.0,
         {},
         {},
         "from 6 s, the default start",
         "reference beats 19, detected 18, sensitivity 94.74%, positive predictivity 100.00%",
         18},
        {-1,
         -1,
         {},
         10.0,
         "from 10 s",
         "reference beats 13, detected 13, sensitivity 100.00%, positive predictivity 100.00%",
         13},
        {-1,
         -1,
         {{9.8, "["}, {14.2, "]"}},
         {},
         "from 6 s, the default start, 1 flutter episode left out",
         "reference beats 12, detected 12, sensitivity 100.00%, positive predictivity 100.00%",
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        TempFolder dir;
        const auto path = pulseRecord(dir, c.unannotated, c.extra, c.more);
        const auto report = dir.file("r.html");
        const AnalysisRun run = analyzeRecord(path, true, report.string(), c.from);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("heart-monitor: score against the annotations of '" +
                                  path.string() + "' (150 ms window, " + c.rules +
                                  "): " + c.summary + "\n"),
                  std::string::npos)
            << run.errors;
        std::ifstream in(report);
        const std::string page{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(page.find("<table id=\"score\">"), std::string::npos);
        EXPECT_NE(
            page.find("<tr><th>detected</th><td>" + std::to_string(c.detected) + "</td></tr>"),
            std::string::npos);
    }
}

// The same pulses as a WFDB record at 360 Hz: the beats found go to FOLDER/pulses.qrs, which
// our WFDB reader reads as the record's annotator qrs, each beat within a few ms of its
// pulse (the classic detector places a beat by its column).
TEST(Score, AnnotationsWriteTheBeatsAsTheRecordsQrsAnnotator)
{
    TempFolder dir;
    std::string samples;
    std::int64_t sum = 0;
    for (int i = 0; i < 20 * 360; ++i) {
        const double t = i / 360.0;
        const double phase = std::fmod(t - 0.4 + 0.8, 0.8);
        const std::int16_t v = phase < 0.04 ? 800 : 0; // 4 mV at 200 a mV
        sum += v;
        samples += char(v & 0xff);
        samples += char((v >> 8) & 0xff);
    }
    // The header's checksum: the samples' sum as a 16-bit two's-complement number.
    std::ofstream(dir.file("pulses.hea"))
        << "pulses 1 360 7200\npulses.dat 16 200/mV 16 0 0 " << std::int16_t(sum) << " 0 ECG\n";
    std::ofstream(dir.file("pulses.dat"), std::ios::binary) << samples;
    const auto out = dir.file("qrs");
    const AnalysisRun run = analyzeRecord(dir.file("pulses.hea"), false, {}, {}, out.string());
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto header = (out / "pulses.hea").string();
    std::filesystem::copy_file(dir.file("pulses.hea"), out / "pulses.hea");
    std::filesystem::copy_file(dir.file("pulses.dat"), out / "pulses.dat");
    const auto record = capture::wfdb::openWfdbRecord(header, "qrs");
    ASSERT_TRUE(record) << record.error().reason;
    const std::vector<double> beats = (*record)->referenceBeats();
    ASSERT_GE(beats.size(), 23u); // the classic detector may miss the first while it learns
    for (double b : beats) {
        const double nearest = 0.4 + 0.8 * std::round((b - 0.4) / 0.8);
        EXPECT_NEAR(b, nearest, 0.05) << b;
    }

    // The demo is no record.
    analysis::Settings demo;
    demo.file = "demo";
    demo.seconds = 1;
    demo.annotations = out.string();
    std::FILE* errors = std::tmpfile();
    EXPECT_EQ(analysis::analyze(demo, stdout, errors), 1);
    EXPECT_NE(contents(errors).find("--annotations: the demo is no record"), std::string::npos);
    std::fclose(errors);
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
