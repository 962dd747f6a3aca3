#include "batch/batchrun.h"
#include "batch/inputfiles.h"
#include "batch/outputnames.h"
#include "batch/summaryrow.h"
#include "soundfiles.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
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

std::string contents(std::FILE* f)
{
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += char(c);
    return text;
}

// A run whose children are `sh -c SCRIPT`: each is given $0 = --analyze, $1 = its input.
batch::Run shellRun(const std::string& script, const std::vector<std::string>& inputs)
{
    batch::Run run;
    run.program = "/bin/sh";
    run.common = {"-c", script};
    for (const std::string& input : inputs)
        run.jobs.push_back({input, {}, ""});
    return run;
}

// The summary row a child prints for its input, the name quoted.
const std::string kPrintsItsRow =
    "printf '%s\\n\"%s\",ok,1.000,2,60.0,,,,\\n' '" +
    batch::summaryHeader().substr(0, batch::summaryHeader().size() - 1) + "' \"$1\"";

int openDescriptors()
{
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count - 2; // . and ..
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

// A row is read back as the CSV record it was written as, whatever its file's name holds.
TEST(BatchSummary, ARowIsReadBackWholeWhateverTheNameHolds)
{
    for (const std::string name : {"plain.wav", "two\nlines.wav", "cr\r\nlf.wav", "a,\"b\".wav",
                                   "\"\n\".wav", "\n", "end\""}) {
        const std::string row = batch::summaryRow(name, true, "out/" + name + ".csv", nullptr);
        EXPECT_EQ(batch::csvRecordLength(row + "next,row\n"), row.size())
            << testing::PrintToString(name);
    }
    const std::pair<std::string, std::size_t> cases[] = {
        {"a,b\r\nc\n", 5},
        {",,\n", 3},
        {"\"open\n", 0},               // the quote never closes
        {"\"x\"y,\n", 0},              // text after a closing quote
        {"a\"b,\n", 0},                // a quote in a field that was not quoted
        {"no end", 0},                 // no line end
        {"\"quoted, \"\"no end\"", 0}, // the text ends after the field
        {"", 0},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(batch::csvRecordLength(text), length) << testing::PrintToString(text);
}

// A child's row is taken as the CSV record it is, a line break in its file's name and all;
// a child that ends with status 0 but without its row has failed its file, and the run.
TEST(BatchRun, TakesWholeRowsAndFailsAChildWithoutOne)
{
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(out && errors);
    const std::string script = "case $1 in silent*) exit 0;; esac; " + kPrintsItsRow;
    const batch::Run run = shellRun(script, {"two\nlines, x.wav", "silent.wav", "plain.wav"});
    EXPECT_EQ(batch::runBatch(run, out, errors), 1);
    EXPECT_EQ(contents(out), batch::summaryHeader() + "\"two\nlines, x.wav\",ok,1.000,2,60.0,,,,\n"
                                                      "silent.wav,failed,,,,,,,\n"
                                                      "\"plain.wav\",ok,1.000,2,60.0,,,,\n");
    EXPECT_EQ(contents(errors),
              "heart-monitor: the analysis of 'silent.wav' ended with status 0 and no summary\n");
    std::fclose(out);
    std::fclose(errors);
}

// More children at once than there are descriptors for their pipes: each waits for a slot,
// and every file is analysed.
TEST(BatchRun, MoreJobsThanDescriptorsWaitForASlot)
{
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(out && errors);
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i)
        inputs.push_back("f" + std::to_string(i) + ".wav");
    batch::Run run = shellRun("sleep 0.2; " + kPrintsItsRow, inputs);
    run.parallel = 12;

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = rlim_t(openDescriptors() + 6); // the stop pipe, then a pipe or two
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const int status = batch::runBatch(run, out, errors);
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(errors), "");
    std::string expected = batch::summaryHeader();
    for (const std::string& input : inputs)
        expected += "\"" + input + "\",ok,1.000,2,60.0,,,,\n";
    EXPECT_EQ(contents(out), expected);
    std::fclose(out);
    std::fclose(errors);
}
