#include "app/recordingreport.h"
#include "capture/inputs/inputs.h"
#include "capture/inputs/sourcechain.h"
#include "capture/recording/recordingfile.h"
#include "capture/recording/recordingsource.h"
#include "capture/recording/samplering.h"
#include "filesizelimit.h"
#include "recordingtest.h"
#include "scriptedsource.h"
#include "soundfiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <sched.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Samples = std::vector<std::int16_t>;

Samples counting(std::size_t count, std::int16_t first)
{
    Samples s(count);
    std::iota(s.begin(), s.end(), first);
    return s;
}

std::string contentsOf(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file))
        text += buffer;
    return text;
}

} // namespace

TEST(RecordingNames, NumbersGoBeforeTheExtension)
{
    const std::tuple<std::string, int, std::string> cases[] = {
        {"rec.wav", 1, "rec.wav"},
        {"rec.wav", 2, "rec-2.wav"},
        {"rec.wav", 13, "rec-13.wav"},
        {"take.one.FLAC", 3, "take.one-3.FLAC"},
        {"folder.d/rec.flac", 2, "folder.d/rec-2.flac"},
    };
    for (const auto& [path, n, expected] : cases)
        EXPECT_EQ(capture::numberedPath(path, n), expected) << path << " " << n;
}

TEST(RecordingNames, StartUpCheckRefusesWhatCannotBeRecorded)
{
    TempFolder folder;
    const std::string dir = folder.file("").string();
    std::ofstream(folder.file("plain")) << "x";
    const std::filesystem::path locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);

    const std::pair<std::string, std::string> cases[] = {
        {dir + "rec.wav", ""},
        {dir + "rec.WAV", ""},
        {dir + "rec.flac", ""},
        {dir + "rec.EDF", ""},
        {dir + "rec.mp3", "the name must end in .wav, .flac or .edf."},
        {dir + "rec", "the name must end in .wav, .flac or .edf."},
        {dir + ".wav", "the name must end in .wav, .flac or .edf."},
        {dir + "gone/rec.wav", "the folder '" + dir + "gone' does not exist."},
        {dir + "gone/rec.edf", "the folder '" + dir + "gone' does not exist."},
        {dir + "plain/rec.wav", "'" + dir + "plain' is not a folder."},
        {locked.string() + "/rec.wav", "the folder '" + locked.string() + "' is not writable"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        if (path.starts_with(locked.string()) && ::geteuid() == 0)
            continue; // root writes everywhere
        const capture::Status check = capture::checkRecordPath(path);
        const std::string problem = check ? std::string() : check.error().reason;
        if (reason.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_TRUE(problem.starts_with("Cannot record to '" + path + "': " + reason))
                << problem;
        }
    }
    ::chmod(locked.c_str(), 0755);
}

TEST(SampleRing, KeepsTheOrderAcrossTheWrapAndCountsWhatFindsItFull)
{
    capture::SampleRing ring(5);
    ASSERT_EQ(ring.capacity(), 8u);
    const Samples first = counting(6, 1);
    ring.write(first.data(), first.size());
    Samples out(8);
    ASSERT_EQ(ring.read(out.data(), 4), 4u);
    EXPECT_EQ(Samples(out.begin(), out.begin() + 4), counting(4, 1));

    // 2 held, room for 6 of these 9: the first 6, across the end of the slots.
    const Samples second = counting(9, 101);
    ring.write(second.data(), second.size());
    EXPECT_EQ(ring.lost(), 3u);
    ASSERT_EQ(ring.read(out.data(), out.size()), 8u);
    EXPECT_EQ(out, (Samples{5, 6, 101, 102, 103, 104, 105, 106}));
    EXPECT_EQ(ring.read(out.data(), out.size()), 0u);

    ring.reset();
    EXPECT_EQ(ring.lost(), 0u);
    ring.write(second.data(), 8);
    EXPECT_EQ(ring.read(out.data(), out.size()), 8u);
    EXPECT_EQ(out, counting(8, 101));
}

namespace {

class Recorder : public RecordingTest {
protected:
    void SetUp() override
    {
        script = std::make_shared<capture::ScriptedSource::Script>();
        report = std::tmpfile();
    }

    void TearDown() override
    {
        RecordingTest::TearDown();
        std::fclose(report);
    }

    // Each finished file is reported in the program's words.
    std::shared_ptr<capture::Recording> recording(capture::RecordingSettings settings)
    {
        return std::make_shared<capture::Recording>(
            std::move(settings), [this](const capture::Recording::File& file) {
                std::fprintf(report, "%s\n", recordingReport(file).c_str());
            });
    }

    std::shared_ptr<capture::Recording> recording(const std::string& name)
    {
        capture::RecordingSettings settings;
        settings.path = folder.file(name).string();
        return recording(std::move(settings));
    }

    capture::SourceFactory recorded(std::shared_ptr<capture::Recording> into)
    {
        return capture::RecordingSource::factory(
            [this] { return std::make_unique<capture::ScriptedSource>(script); }, std::move(into));
    }

    TempFolder folder;
    std::shared_ptr<capture::ScriptedSource::Script> script;
    std::FILE* report = nullptr;
};

} // namespace

// Each start a file of its own, complete as soon as recording stops (the device still
// open), with exactly what the device was given; a file already there is skipped and
// left as it was.
TEST_F(Recorder, EachStartWritesANewCompleteFileAndNeverOneThatExists)
{
    std::ofstream(folder.file("rec-3.wav")) << "keep";
    const auto into = recording("rec.wav");
    const char* expected[] = {"rec.wav", "rec-2.wav", "rec-4.wav", "rec-5.wav"};
    for (int take = 0; take < 4; ++take) {
        SCOPED_TRACE(take);
        ASSERT_NO_FATAL_FAILURE(record(recorded(into), 50000));
        const Samples samples = counting(30000 + 1000 * take, std::int16_t(100 * take));
        script->push({samples.data(), 10000});
        script->push({samples.data() + 10000, samples.size() - 10000});
        EXPECT_EQ(RecordingTest::recorded(), samples);

        ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        int rate = 0;
        EXPECT_EQ(readSoundFile(folder.file(expected[take]), &rate), samples);
        EXPECT_EQ(rate, 44100);
        ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        hwi = 0;
    }
    std::ifstream kept(folder.file("rec-3.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    ASSERT_EQ(into->files().size(), 4u);
    EXPECT_EQ(into->files()[1].path, folder.file("rec-2.wav").string());
    EXPECT_EQ(into->files()[1].summary.samples, 31000u);
    EXPECT_EQ(into->files()[1].summary.lost, 0u);
    EXPECT_NE(contentsOf(report).find("heart-monitor: recorded 0.703 s (31000 samples) to '" +
                                      folder.file("rec-2.wav").string() + "'\n"),
              std::string::npos)
        << contentsOf(report);
}

// The file's format follows its extension; its date is the start, in UTC. A WAV, though
// written by libsndfile's RF64 writer, is a plain PCM WAV file once closed.
TEST_F(Recorder, FileCarriesItsFormatTheStartTimeAndTheComment)
{
    const std::pair<std::string, int> formats[] = {{"rec.wav", SF_FORMAT_WAV},
                                                   {"rec.FLAC", SF_FORMAT_FLAC}};
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        capture::RecordingSettings settings;
        settings.path = folder.file(name).string();
        settings.software = "heart-monitor 9.8.7";
        settings.comment = "input demo; unfiltered";
        const std::string before = capture::isoTime(std::chrono::system_clock::now());
        ASSERT_NO_FATAL_FAILURE(record(recorded(recording(settings)), 1000));
        const std::string after = capture::isoTime(std::chrono::system_clock::now());
        script->push(counting(500, -250));
        ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        hwi = 0;

        SF_INFO info{};
        SNDFILE* file = sf_open(settings.path.c_str(), SFM_READ, &info);
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, format | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.frames, 500);
        const std::string date = sf_get_string(file, SF_STR_DATE);
        const char* comment = sf_get_string(file, SF_STR_COMMENT);
        const char* software = sf_get_string(file, SF_STR_SOFTWARE);
        EXPECT_GE(date, before);
        EXPECT_LE(date, after);
        EXPECT_EQ(date.size(), std::string("2024-05-01T10:34:56.123Z").size());
        EXPECT_EQ(std::string(comment ? comment : ""),
                  "Recording started " + date + "; input demo; unfiltered");
        EXPECT_TRUE(std::string(software ? software : "").starts_with("heart-monitor 9.8.7"));
        sf_close(file);
    }
}

// While the writer cannot write, the ring fills: what fits is kept, the rest counted and
// reported; the file holds exactly the samples the report says it holds, in order.
TEST_F(Recorder, AFullRingLosesOnlyWhatItCountsAndSays)
{
    capture::RecordingSettings settings;
    settings.path = folder.file("rec.wav").string();
    settings.ringSamples = 1024;
    // The writer waits for its first round until the end, as behind a disk that stalls.
    settings.writeInterval = std::chrono::hours(1);
    const auto into = recording(settings);
    ASSERT_NO_FATAL_FAILURE(record(recorded(into), 5000));
    const Samples samples = counting(3000, 1);
    for (std::size_t at = 0; at < samples.size(); at += 500)
        script->push({samples.data() + at, 500});
    EXPECT_EQ(RecordingTest::recorded(), samples); // the device lost nothing
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    hwi = 0;

    EXPECT_EQ(readSoundFile(settings.path), counting(1024, 1));
    ASSERT_EQ(into->files().size(), 1u);
    EXPECT_EQ(into->files()[0].summary.samples, 1024u);
    EXPECT_EQ(into->files()[0].summary.lost, 1976u);
    EXPECT_EQ(contentsOf(report), "heart-monitor: recorded 0.023 s (1024 samples) to '" +
                                      settings.path +
                                      "'; 1976 samples (0.045 s) were lost because the file "
                                      "could not be written fast enough\n");
}

// A start that fails leaves no file behind and the next one gets its name; a file that
// cannot be made fails the start with the reason.
TEST_F(Recorder, AFailedStartLeavesNoFileAndSaysWhy)
{
    const auto into = recording("rec.wav");
    script->startResult = capture::Error{capture::ErrorCode::Failed, "The device is busy."};
    ASSERT_EQ(open(recorded(into)), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(queue(1000));
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_ERROR);
    EXPECT_TRUE(errorText(MMSYSERR_ERROR).ends_with(" The device is busy."));
    EXPECT_FALSE(std::filesystem::exists(folder.file("rec.wav")));
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);

    script->startResult = {};
    ASSERT_NO_FATAL_FAILURE(record(recorded(into), 1000));
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    EXPECT_TRUE(std::filesystem::exists(folder.file("rec.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("rec-2.wav")));

    // The folder went away after start-up.
    const auto lost = recording("gone/rec.wav");
    ASSERT_EQ(open(recorded(lost)), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(queue(1000));
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_ERROR);
    EXPECT_TRUE(errorText(MMSYSERR_ERROR)
                    .ends_with(" Cannot record to '" + folder.file("gone/rec.wav").string() +
                               "': No such file or directory"))
        << errorText(MMSYSERR_ERROR);
    EXPECT_FALSE(script->started);
}

// From the demo's own thread, in real time and filtered: the file holds exactly what the
// device recorded, the buffer being long enough to take it all, and at most the one block
// that was on its way at the reset (the device stops taking blocks before the source
// stops; the recording, before the device, keeps it).
TEST_F(Recorder, RecordsWhatTheSourcesThreadDeliversAsTheDeviceGetsIt)
{
    capture::InputSpec demo;
    demo.kind = capture::InputSpec::Kind::Demo;
    capture::FilterSettings filters;
    filters.notchHz = 60;
    filters.invert = true;
    const auto into = recording("live.flac");
    ASSERT_NO_FATAL_FAILURE(
        record(capture::chainSources(capture::makeSourceFactory(demo), filters, into), 44100 * 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    const Samples got = RecordingTest::recorded();
    EXPECT_GT(got.size(), 44100u / 10);
    const Samples file = readSoundFile(folder.file("live.flac"));
    ASSERT_GE(file.size(), got.size());
    // One block: 20 ms of samples, more when its wake came late (all that is due by then).
    EXPECT_LE(file.size() - got.size(), 44100u / 10);
    EXPECT_EQ(Samples(file.begin(), file.begin() + std::ptrdiff_t(got.size())), got);
}

// A file that stops taking samples (here: the file-size limit, as a full disk would): the
// report says so, and the file holds, complete, what it says it holds.
TEST_F(Recorder, AFileThatCannotBeWrittenToTheEndSaysSoAndStaysValid)
{
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const auto into = recording("full.wav");
    ASSERT_NO_FATAL_FAILURE(record(recorded(into), 100000));
    script->push(counting(100000, 0));
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    hwi = 0;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    ASSERT_EQ(into->files().size(), 1u);
    const auto& summary = into->files()[0].summary;
    EXPECT_FALSE(summary.error.empty());
    EXPECT_GT(summary.samples, 0u);
    EXPECT_LT(summary.samples, 32768u);
    EXPECT_EQ(summary.samples + summary.lost, 100000u);
    EXPECT_EQ(readSoundFile(folder.file("full.wav")), counting(summary.samples, 0));
    EXPECT_NE(contentsOf(report).find(", then writing failed ("), std::string::npos)
        << contentsOf(report);
    EXPECT_NE(contentsOf(report).find("the " + std::to_string(summary.lost) + " samples ("),
              std::string::npos)
        << contentsOf(report);
}

// A FLAC on a disk that fills: its encoder takes up to a frame more than it could write,
// and its close cannot write the length into the header. The report gives what decodes,
// and the header is given that length.
TEST_F(Recorder, AFlacThatCannotBeWrittenToTheEndReportsWhatDecodes)
{
    std::mt19937 random(3);
    Samples samples(100000);
    for (auto& s : samples)
        s = std::int16_t(int(random() % 20001) - 10000); // noise: FLAC cannot squeeze it
    const auto into = recording("full.flac");
    {
        const FileSizeLimit full(64 * 1024);
        ASSERT_NO_FATAL_FAILURE(record(recorded(into), 100000));
        script->push(samples);
        ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        hwi = 0;
    }
    ASSERT_EQ(into->files().size(), 1u);
    const auto& summary = into->files()[0].summary;
    EXPECT_EQ(summary.error, "File too large");
    EXPECT_GT(summary.samples, 0u);
    EXPECT_EQ(summary.samples + summary.lost, samples.size());
    EXPECT_EQ(readSoundFile(folder.file("full.flac")),
              Samples(samples.begin(), samples.begin() + std::ptrdiff_t(summary.samples)));
    SF_INFO info{};
    SNDFILE* file = sf_open(folder.file("full.flac").c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    EXPECT_EQ(info.frames, sf_count_t(summary.samples));
    sf_close(file);
    EXPECT_NE(contentsOf(report).find(" (" + std::to_string(summary.samples) + " samples) to '" +
                                      folder.file("full.flac").string() +
                                      "', then writing failed (File too large)"),
              std::string::npos)
        << contentsOf(report);
}

// A real full disk: a tmpfs of 200 KiB, mounted in a mount namespace of this test's
// process alone, so root is needed (skipped without). Both formats stop with the disk's
// reason and hold, complete, exactly what the report says.
TEST_F(Recorder, OnAFullDiskEachFormatHoldsWhatItSays)
{
    const std::string disk = folder.file("disk").string();
    std::filesystem::create_directory(disk);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    std::mt19937 random(5);
    Samples samples(200000);
    for (auto& s : samples)
        s = std::int16_t(int(random() % 20001) - 10000);
    for (const char* name : {"disk/rec.wav", "disk/rec.flac"}) {
        SCOPED_TRACE(name);
        const auto into = recording(name);
        ASSERT_NO_FATAL_FAILURE(record(recorded(into), 200000));
        script->push(samples);
        ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        hwi = 0;
        ASSERT_EQ(into->files().size(), 1u);
        const auto& summary = into->files()[0].summary;
        EXPECT_EQ(summary.error, "No space left on device");
        EXPECT_GT(summary.samples, 0u);
        EXPECT_EQ(readSoundFile(folder.file(name)),
                  Samples(samples.begin(), samples.begin() + std::ptrdiff_t(summary.samples)));
        std::filesystem::remove(folder.file(name));
    }
    ::umount(disk.c_str());
}
