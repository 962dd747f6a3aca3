// The program's peak resident size on damaged and on large legitimate inputs: every file
// of the shared damaged inputs, a WFDB header claiming a terabyte over a sparse data file,
// a dense EDF+ annotation channel, a day of a 12-lead record at 500 Hz and an EDF+ file
// with a day of beat annotations. Each run is `heart-monitor --analyze FILE --summary`
// under peakrss, which reports the peak of the program and of its libbiosig children.
// Registered in the plain build only: under a sanitizer resident size means nothing.

#include "edffiles.h"
#include "shareddata.h"

#include <algorithm>
#include <biosig.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The bound on every run, in KiB.
constexpr long kMostKib = 300 * 1024;

struct Outcome {
    long peakKib = -1;
    int status = -1;
    std::string output; // the program's standard output and error
};

// `heart-monitor --analyze file --summary extra...` under peakrss, its output into `log`.
Outcome analyse(const fs::path& file, const std::vector<std::string>& extra, const fs::path& log)
{
    std::vector<std::string> args{HM_PEAKRSS, HM_PROGRAM, "--analyze", file.string(), "--summary"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    Outcome run;
    const int spawned = posix_spawn(&pid, HM_PEAKRSS, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    ::waitpid(pid, &status, 0);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("peak-resident-kib "))
            run.peakKib = std::stol(line.substr(18));
        else if (line.starts_with("exit-status "))
            run.status = std::stoi(line.substr(12));
    }
    return run;
}

// Says the figure, for the record of what each input takes.
void report(const std::string& name, const Outcome& run)
{
    std::cout << "peak resident " << (run.peakKib + 512) / 1024 << " MiB, exit " << run.status
              << ": " << name << "\n";
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("hm-memory-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome analyseHere(const fs::path& file, const std::vector<std::string>& extra = {})
    {
        Outcome run = analyse(file, extra, dir / "out.txt");
        report(file.filename().string(), run);
        return run;
    }

    fs::path dir;
};

// One beat of an ECG-like shape: a P wave, a QRS and a T wave over `period` samples at
// `rate` Hz, in adu of 200 per mV, scaled by `gain`.
std::vector<std::int16_t> beatShape(int period, double gain, double rate = 500)
{
    std::vector<std::int16_t> beat(std::size_t(period), 0);
    const auto bump = [](double t, double at, double width, double height) {
        const double x = (t - at) / width;
        return height * std::exp(-x * x);
    };
    for (int i = 0; i < period; ++i) {
        const double t = i / rate; // seconds into the beat; R at 0.25 s
        const double mv = bump(t, 0.10, 0.025, 0.15) + bump(t, 0.23, 0.008, -0.1) +
                          bump(t, 0.25, 0.010, 1.2) + bump(t, 0.27, 0.008, -0.25) +
                          bump(t, 0.50, 0.050, 0.3);
        beat[std::size_t(i)] = std::int16_t(std::lround(mv * gain * 200));
    }
    return beat;
}

// A format-16 WFDB record of `signals` signals at 500 Hz for `seconds`, each signal its own
// beat train (its own rate and amplitude), written in blocks; the header, with each
// signal's checksum, last.
bool writeWfdbRecord(const fs::path& dir, const std::string& name, int signals, long seconds)
{
    const long frames = seconds * 500;
    std::vector<std::vector<std::int16_t>> beats;
    for (int s = 0; s < signals; ++s)
        beats.push_back(beatShape(500 * 60 / (60 + 3 * s), 1.0 - 0.05 * s));
    std::vector<std::uint16_t> sums(std::size_t(signals), 0);
    std::FILE* out = std::fopen((dir / (name + ".dat")).c_str(), "wb");
    if (!out)
        return false;
    constexpr long kBlockFrames = 50'000;
    std::vector<std::int16_t> block;
    bool ok = true;
    for (long at = 0; at < frames && ok; at += kBlockFrames) {
        const long count = std::min(kBlockFrames, frames - at);
        block.resize(std::size_t(count * signals));
        for (long f = 0; f < count; ++f)
            for (int s = 0; s < signals; ++s) {
                const auto& beat = beats[std::size_t(s)];
                const std::int16_t v = beat[std::size_t((at + f) % long(beat.size()))];
                block[std::size_t(f * signals + s)] = v;
                sums[std::size_t(s)] = std::uint16_t(sums[std::size_t(s)] + std::uint16_t(v));
            }
        ok = std::fwrite(block.data(), 2, block.size(), out) == block.size();
    }
    if (std::fclose(out) != 0 || !ok)
        return false;
    std::ofstream header(dir / (name + ".hea"));
    header << name << " " << signals << " 500 " << frames << "\n";
    for (int s = 0; s < signals; ++s)
        header << name << ".dat 16 200 16 0 " << beats[std::size_t(s)][0] << " "
               << std::int16_t(sums[std::size_t(s)]) << " 0 lead" << s + 1 << "\n";
    return bool(header);
}

// An EDF+ file of one signal at 250 Hz for `seconds` seconds, its annotation signal
// `annotationBytes` long in each data record of one second and full of "N" annotations, made here
// byte by byte: libedf's writer keeps annotations sparse.
bool writeDenseEdf(const fs::path& path, int seconds, int annotationBytes, const std::string& text)
{
    const auto field = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    const int annotationSamples = annotationBytes / 2;
    std::string h = field("0", 8) + field("X X X X", 80) +
                    field("Startdate 01-JAN-2020 X X X", 80) + field("01.01.20", 8) +
                    field("00.00.00", 8) + field(std::to_string(256 * 3), 8) + field("EDF+C", 44) +
                    field(std::to_string(seconds), 8) + field("1", 8) + field("2", 4);
    h += field("ECG", 16) + field("EDF Annotations", 16);
    h += field("", 80) + field("", 80);
    h += field("mV", 8) + field("", 8);
    h += field("-10", 8) + field("-1", 8);
    h += field("10", 8) + field("1", 8);
    h += field("-32768", 8) + field("-32768", 8);
    h += field("32767", 8) + field("32767", 8);
    h += field("", 80) + field("", 80);
    h += field("250", 8) + field(std::to_string(annotationSamples), 8);
    h += field("", 32) + field("", 32);
    std::ofstream out(path, std::ios::binary);
    out << h;
    const auto beat = beatShape(500, 1.0); // 60 per minute at 500 Hz, taken every other
    std::string record;
    for (int second = 0; second < seconds && out; ++second) {
        record.clear();
        for (int i = 0; i < 250; ++i) {
            // 10 mV over the 16 bits: 3276.7 a mV; the shape is in 200 a mV.
            const auto v = std::int16_t(std::lround(beat[std::size_t(2 * i)] * 3276.7 / 200));
            record.push_back(char(v & 0xff));
            record.push_back(char((v >> 8) & 0xff));
        }
        std::string tals = "+" + std::to_string(second) + "\x14\x14";
        tals.push_back('\0');
        for (int k = 0;; ++k) {
            char tal[96];
            const int n = std::snprintf(tal, sizeof tal, "+%d.%04d\x14%s\x14", second, k % 10000,
                                        text.c_str());
            if (tals.size() + std::size_t(n) + 1 > std::size_t(annotationBytes))
                break;
            tals.append(tal, std::size_t(n));
            tals.push_back('\0');
        }
        tals.resize(std::size_t(annotationBytes), '\0');
        record += tals;
        out << record;
    }
    return bool(out);
}

// A GDF file by libbiosig's own writer: `signals` int16 channels at 500 Hz for `seconds`,
// each its own beat train.
bool writeGdf(const fs::path& path, int signals, int seconds)
{
    HDRTYPE* h = constructHDR(std::uint16_t(signals), 0);
    h->TYPE = GDF;
    h->VERSION = 3.0;
    h->SampleRate = 500;
    h->SPR = 500;
    h->NRec = seconds;
    std::vector<std::vector<std::int16_t>> beats;
    for (int s = 0; s < signals; ++s) {
        CHANNEL_TYPE& c = h->CHANNEL[s];
        std::snprintf(c.Label, sizeof c.Label, "lead%d", s + 1);
        c.OnOff = 1;
        c.SPR = 500;
        c.GDFTYP = 3; // int16
        c.PhysDimCode = PhysDimCode("mV");
        c.PhysMin = -10;
        c.PhysMax = 10;
        c.DigMin = -32768;
        c.DigMax = 32767;
        c.Cal = 20.0 / 65535;
        c.Off = 0;
        beats.push_back(beatShape(500 * 60 / (60 + 3 * s), 1.0 - 0.05 * s));
    }
    h = sopen(path.c_str(), "w", h);
    if (biosig_check_error(h)) {
        sclose(h);
        destructHDR(h);
        return false;
    }
    // All at once, channel after channel: libbiosig's writer fails on a second call.
    const std::size_t frames = std::size_t(seconds) * 500;
    std::vector<double> values(std::size_t(signals) * frames);
    for (int s = 0; s < signals; ++s) {
        const auto& beat = beats[std::size_t(s)];
        for (std::size_t i = 0; i < frames; ++i)
            values[std::size_t(s) * frames + i] = beat[i % beat.size()] / 200.0;
    }
    swrite(values.data(), std::size_t(seconds), h);
    sclose(h);
    destructHDR(h);
    return true;
}

} // namespace

// Every damaged or awkward file of the shared inputs, and each WFDB header of their
// folders: whatever the program makes of it, it stays within the bound.
TEST_F(Memory, SharedDamagedInputsStayBounded)
{
    const fs::path repro = sharedData("repro");
    if (repro.empty())
        GTEST_SKIP() << "no shared damaged inputs beside the source tree";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(repro)) {
        const fs::path& p = entry.path();
        if (entry.is_regular_file() && p.extension() != ".conf" && p.extension() != ".md")
            files.push_back(p);
        if (entry.is_directory())
            for (const auto& inner : fs::directory_iterator(p))
                if (inner.path().extension() == ".hea")
                    files.push_back(inner.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const Outcome run = analyseHere(file);
        ASSERT_GE(run.peakKib, 0) << file << ": peakrss did not report\n" << run.output;
        EXPECT_LE(run.peakKib, kMostKib) << file << "\n" << run.output;
        EXPECT_LT(run.status, 128) << file << " crashed\n" << run.output;
    }
}

// A header claiming 999,999,999,999 samples over a data file that long (sparse, 2 TB) is
// refused from its header, not read.
TEST_F(Memory, TerabyteHeaderIsRefused)
{
    {
        std::ofstream header(dir / "tera.hea");
        header << "tera 1 250 999999999999\ntera.dat 16 200 16 0 0 0 0 ECG\n";
    }
    const int fd = ::open((dir / "tera.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool sparse = ::ftruncate(fd, off_t(2'000'000'000'000)) == 0;
    ::close(fd);
    if (!sparse)
        GTEST_SKIP() << "the file system refuses a sparse file of 2 TB";
    const Outcome run = analyseHere(dir / "tera.hea");
    EXPECT_LE(run.peakKib, kMostKib);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("tera.hea"), std::string::npos) << run.output;
}

// EDF+ files of 10 minutes whose annotation channel holds 50,000 bytes a second of
// annotations (30 MB): some 2.7 million "N" (more than are kept, which is said), or 1.5
// million of a text too long to be held within its string: read within the bound.
TEST_F(Memory, DenseEdfAnnotationsStayBounded)
{
    for (const std::string text : {"N", "Normal beat, lead II"}) {
        const fs::path file = dir / "dense.edf";
        ASSERT_TRUE(writeDenseEdf(file, 600, 50'000, text));
        const Outcome run = analyseHere(file);
        EXPECT_LE(run.peakKib, kMostKib) << text << "\n" << run.output;
        EXPECT_EQ(run.status, 0) << text << "\n" << run.output;
        EXPECT_EQ(run.output.find("the rest are left out") != std::string::npos, text == "N")
            << run.output;
    }
}

// A day of an EDF+ file of one ECG at 83 per minute with a beat annotation on each of its
// 120,000 beats: analysed and scored within the bound.
TEST_F(Memory, DayOfBeatAnnotations)
{
    const int seconds = 24 * 3600;
    EdfSignal ecg;
    ecg.label = "ECG";
    ecg.rate = 250;
    const auto beat = beatShape(180, 1.0, 250); // 0.72 s
    ecg.values.resize(std::size_t(seconds) * 250);
    for (std::size_t i = 0; i < ecg.values.size(); ++i)
        ecg.values[i] = beat[i % beat.size()] / 200.0;
    std::vector<EdfAnnotation> notes;
    for (int k = 0; k < 120'000; ++k)
        notes.push_back({k * 0.72 + 0.25, "N"});
    ASSERT_TRUE(writeEdf(dir / "day.edf", {ecg}, notes));
    ecg.values = {};
    const Outcome run = analyseHere(dir / "day.edf");
    EXPECT_LE(run.peakKib, kMostKib) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // Scored against all but the few the scoring leaves out at the ends.
    const auto row = run.output.find(",ok,86400.000,");
    ASSERT_NE(row, std::string::npos) << run.output;
    std::vector<std::string> fields;
    std::istringstream line(run.output.substr(row + 1));
    for (std::string f; fields.size() < 6 && std::getline(line, f, ',');)
        fields.push_back(f);
    ASSERT_EQ(fields.size(), 6u) << run.output; // ok, seconds, beats, rate, log, references
    EXPECT_GE(std::stol(fields[5]), 119'990) << run.output;
}

// An hour of a 12-lead GDF file at 500 Hz, read by libbiosig in the program's child
// within its memory limit.
TEST_F(Memory, HourOfTwelveLeadGdf)
{
    ASSERT_TRUE(writeGdf(dir / "hour12.gdf", 12, 3600));
    const Outcome run = analyseHere(dir / "hour12.gdf");
    EXPECT_LE(run.peakKib, kMostKib) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(",ok,3600.000,"), std::string::npos) << run.output;
}

// A day of a 12-lead record at 500 Hz (about 1 GB), through the QRS detector.
TEST_F(Memory, DayOfTwelveLeads)
{
    const fs::space_info space = fs::space(dir);
    if (space.available < (std::uintmax_t(3) << 30))
        GTEST_SKIP() << "less than 3 GB free for the record";
    ASSERT_TRUE(writeWfdbRecord(dir, "day12", 12, 24 * 3600));
    const Outcome run = analyseHere(dir / "day12.hea", {"--detector", "qrs"});
    EXPECT_LE(run.peakKib, kMostKib) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
}
