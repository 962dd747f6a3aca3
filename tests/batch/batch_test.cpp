#include "batch/inputfiles.h"
#include "batch/outputnames.h"
#include "batch/summaryrow.h"
#include "soundfiles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

void writeWav(const fs::path& path)
{
    const std::vector<std::int16_t> samples(441, 1000);
    writeSoundFile(path, samples, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

std::vector<std::string> namesOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const std::string& p : paths)
        names.push_back(fs::path(p).filename().string());
    return names;
}

} // namespace

// A folder's inputs are its recordings, readable or not when their extension says so; its
// other files, hidden ones and subfolders are passed over.
TEST(BatchInputs, AFolderGivesItsRecordingsInNameOrder)
{
    TempFolder t;
    const fs::path in = t.file("in");
    fs::create_directories(in / "sub");
    writeWav(in / "b.wav");
    writeWav(in / "a.WAV");
    writeWav(in / "recorded");           // no extension: read by its content
    writeText(in / "damaged.flac", "x"); // a recording's name: an input, to be reported
    writeText(in / "100.dat", std::string(3000, '\x7f'));
    writeText(in / "100.atr", "annotations");
    writeText(in / "100.csv", "time_s,symbol\n");
    writeText(in / "100.hea", "100 2 360 650000\n"); // the record is its header
    writeText(in / "s.EDF", "0");
    writeWav(in / ".hidden.wav");
    writeWav(in / "sub" / "c.wav");
    fs::create_symlink("b.wav", in / "link.wav");

    const batch::Inputs inputs = batch::expandInputs({(in).string(), "missing.wav"});
    EXPECT_EQ(namesOf(inputs.files),
              (std::vector<std::string>{"100.hea", "a.WAV", "b.wav", "damaged.flac", "link.wav",
                                        "recorded", "s.EDF", "missing.wav"}));
    EXPECT_TRUE(inputs.problems.empty());
}

TEST(BatchInputs, AFolderWithoutRecordingsIsAProblem)
{
    TempFolder t;
    fs::create_directories(t.file("empty"));
    writeText(t.file("empty") / "notes.txt", "none here");
    const batch::Inputs inputs = batch::expandInputs({t.file("empty").string()});
    EXPECT_TRUE(inputs.files.empty());
    ASSERT_EQ(inputs.problems.size(), 1u);
    EXPECT_EQ(inputs.problems[0],
              "the folder '" + t.file("empty").string() + "' holds no recording to analyse");
}

// Inputs of one name get numbered names, and a name whose file exists is skipped, whichever
// of the outputs it is.
TEST(BatchOutputNames, SharedAndExistingNamesAreNumbered)
{
    TempFolder t;
    const fs::path out = t.file("out");
    fs::create_directories(out);
    writeText(out / "x.csv", "earlier run");
    writeText(out / "y.html", "earlier report");
    fs::create_symlink("nowhere", out / "z.csv"); // a dangling link is a name in use

    const auto bases = batch::outputBases(
        {"a/x.wav", "b/x.wav", "x.flac", "y.wav", "y.wav", "z.wav", "w.wav", "w-2.wav"}, out,
        {".csv", ".html"});
    std::vector<std::string> names;
    for (const fs::path& b : bases) {
        EXPECT_EQ(b.parent_path(), out);
        names.push_back(b.filename().string());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"x-2", "x-3", "x-4", "y-2", "y-3", "z-2", "w", "w-2"}));
    EXPECT_EQ(batch::outputBases({"y.wav"}, out, {".csv"})[0].filename(), "y");
}

TEST(BatchSummary, RowsMatchTheHeaderAndQuoteWhereCsvNeedsIt)
{
    const std::string header = batch::summaryHeader();
    EXPECT_EQ(header, "file,status,seconds,beats,mean_rate,beat_log,reference_beats,"
                      "sensitivity,positive_predictivity\n");

    analysis::Totals totals;
    totals.seconds = 1805.5556;
    totals.beats = 2265;
    totals.meanRate = 75.46;
    EXPECT_EQ(batch::summaryRow("ecg/100.wav", true, "out/100.csv", &totals),
              "ecg/100.wav,ok,1805.556,2265,75.5,out/100.csv,,,\n");
    totals.meanRate.reset();
    totals.beats = 1;
    EXPECT_EQ(batch::summaryRow("a,\"b\".wav", false, "", &totals),
              "\"a,\"\"b\"\".wav\",failed,1805.556,1,,,,,\n");
    EXPECT_EQ(batch::summaryRow("bad.wav", false, "", nullptr), "bad.wav,failed,,,,,,,\n");
    totals.score = analysis::Totals::Score{2945, 2933, 2931};
    EXPECT_EQ(batch::summaryRow("208.hea", true, "", &totals),
              "208.hea,ok,1805.556,1,,,2945,99.52,99.93\n");
}
