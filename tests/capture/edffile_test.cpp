#include "capture/recording/decimator.h"
#include "capture/recording/edffile.h"
#include "capture/recording/recordingwriter.h"
#include "capture/recording/samplering.h"
#include "edfreader.h"
#include "filesizelimit.h"
#include "soundfiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <edflib.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Samples = std::vector<std::int16_t>;
constexpr double kPi = 3.14159265358979323846;

// `seconds` of a tone at 44,100 Hz.
Samples tone(double hz, double amplitude, double seconds)
{
    Samples s(std::size_t(seconds * 44100));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t(std::lround(amplitude * std::sin(2 * kPi * hz * double(i) / 44100)));
    return s;
}

Samples decimated(const Samples& in)
{
    capture::Decimator decimator(44100, capture::kEdfSampleRate);
    Samples out;
    // In the blocks of 10 ms a sound card delivers.
    for (std::size_t at = 0; at < in.size(); at += 441)
        decimator.push(in.data() + at, std::min<std::size_t>(441, in.size() - at), out);
    decimator.finish(out);
    return out;
}

// The largest difference from the tone at each output sample's time, away from the first
// and last 0.1 s, where the tone starts and stops abruptly.
double largestError(const Samples& out, double hz, double amplitude)
{
    double worst = 0;
    for (std::size_t k = 50; k + 50 < out.size(); ++k)
        worst = std::max(worst, std::fabs(out[k] - amplitude * std::sin(2 * kPi * hz * double(k) /
                                                                        capture::kEdfSampleRate)));
    return worst;
}

} // namespace

// At 500 Hz the band of an electrocardiogram (to 150 Hz) comes through sample for sample,
// in time, within a count: the decimation delays nothing. A tone at or above the new
// Nyquist frequency (250 Hz) is gone rather than folded back into the band as an alias.
TEST(Decimator, KeepsTheBandInTimeAndLeavesNoAlias)
{
    const struct {
        double hz;
        double largest; // difference from the tone itself for the band; from 0 above it
        bool passes;
    } cases[] = {
        {1, 1.5, true},     {40, 1.5, true},    {150, 1.5, true},
        {100, 1.5, true},   {250, 1.0, false},  {300, 1.0, false},
        {1000, 1.0, false}, {5000, 1.0, false}, {20000, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const Samples out = decimated(tone(c.hz, 10000, 2));
        EXPECT_NEAR(double(out.size()), 1000, 1);
        EXPECT_LE(largestError(out, c.passes ? c.hz : 0, c.passes ? 10000 : 0), c.largest);
    }
}

namespace {

capture::RecordingInfo info(std::chrono::system_clock::time_point start)
{
    capture::RecordingInfo i;
    i.start = start;
    i.software = "heart-monitor 9.8.7";
    i.input = "demo";
    i.prefilter = "HP:0.5Hz N:50Hz";
    return i;
}

std::unique_ptr<capture::RecordingFile> createEdf(const std::filesystem::path& path,
                                                  std::chrono::system_clock::time_point start)
{
    auto file = capture::RecordingFile::create(path.string(), info(start));
    EXPECT_TRUE(file) << file.error().reason;
    return file ? std::move(file).value() : nullptr;
}

} // namespace

// A file made by name: EDF+ that EDFlib, with its strict checks, and libbiosig read alike:
// one "ECG" signal at 500 Hz in records of 0.1 s, the last padded with zeros; each count
// 0.152587890625 uV (5 mV at full scale), to the thousandth EDF's header holds; the start to the
// second in local time; the program, input and filters where EDF keeps them; every annotation at
// its time to 0.1 ms, in any order given, a long description cut to the 40 bytes EDFlib writes.
// Before it is closed the file already opens with the records written so far.
TEST(EdfFile, ReadsBackInEdflibAndBiosigWithItsSamplesTimesAndAnnotations)
{
    TempFolder folder;
    const auto path = folder.file("take.EDF");
    using namespace std::chrono;
    const auto start = system_clock::time_point(milliseconds(1766412345678)); // some day in 2025
    auto file = createEdf(path, start);
    ASSERT_TRUE(file);
    const Samples samples = tone(7, 8000, 2.37);
    for (std::size_t at = 0; at < samples.size(); at += 1000)
        ASSERT_EQ(
            file->write(samples.data() + at, std::min<std::size_t>(1000, samples.size() - at)),
            std::min<std::size_t>(1000, samples.size() - at));
    // Before it is closed, as a program killed there would leave it: a file of the whole
    // records so far, without annotations.
    std::filesystem::copy_file(path, folder.file("killed.edf"));
    const EdfContents killed = readWithEdflib(folder.file("killed.edf"));
    EXPECT_EQ(killed.error, "");
    // 2.37 s in whole records, less the few ms the decimation holds back.
    EXPECT_GE(killed.records, 21);
    EXPECT_LE(killed.records, 23);
    EXPECT_TRUE(killed.annotations.empty());

    const std::vector<EdfMark> marks = {{0.8123, "Beat 71.9"},
                                        {0.25, "Beat 60"},
                                        {2.3, "No beat"},
                                        {1.5, "a description far longer than forty bytes, cut"}};
    for (const EdfMark& m : marks)
        file->annotate({m.onsetSeconds, m.text});
    ASSERT_TRUE(file->close().ok()) << file->error();

    const EdfContents edf = readWithEdflib(path);
    ASSERT_EQ(edf.error, "");
    EXPECT_EQ(edf.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(edf.signalCount, 1);
    EXPECT_EQ(edf.label, "ECG");
    EXPECT_DOUBLE_EQ(edf.recordSeconds, 0.1);
    EXPECT_EQ(edf.samplesPerRecord, 50);
    EXPECT_EQ(edf.records, 24); // 2.37 s in whole records
    EXPECT_EQ(edf.dimension, "uV");
    EXPECT_EQ(edf.digitalMin, -32768);
    EXPECT_EQ(edf.digitalMax, 32767);
    EXPECT_DOUBLE_EQ(edf.physicalMin, -5000);
    EXPECT_DOUBLE_EQ(edf.physicalMax, 4999.847);
    EXPECT_EQ(edf.prefilter, "HP:0.5Hz N:50Hz LP:200Hz");
    EXPECT_EQ(edf.transducer, "sound card input: demo");
    EXPECT_EQ(edf.equipment, "heart-monitor 9.8.7");
    // As much as the recording field's 80 characters leave after the date and equipment.
    EXPECT_EQ(edf.recordingAdditional, "input demo; HP:0.5Hz");
    const std::time_t seconds = 1766412345;
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(edf.year, local.tm_year + 1900);
    EXPECT_EQ(edf.month, local.tm_mon + 1);
    EXPECT_EQ(edf.day, local.tm_mday);
    EXPECT_EQ(edf.hour, local.tm_hour);
    EXPECT_EQ(edf.minute, local.tm_min);
    EXPECT_EQ(edf.second, local.tm_sec);
    EXPECT_EQ(edf.subsecond, 0); // else libbiosig would see every annotation 0.678 s late

    // The tone, sample for sample at 500 Hz, then zeros to the record's end.
    ASSERT_EQ(edf.digital.size(), 1200u);
    const std::size_t sound = 1185; // 2.37 s at 500 Hz
    for (std::size_t k = 0; k < edf.digital.size(); ++k) {
        SCOPED_TRACE(k);
        const double expected = k < sound ? 8000 * std::sin(2 * kPi * 7 * double(k) / 500) : 0;
        if (k >= 50 && k + 50 < sound) { // the tone's abrupt start and end aside
            EXPECT_NEAR(edf.digital[k], expected, 1.5);
        } else if (k >= sound) {
            EXPECT_EQ(edf.digital[k], 0);
        }
        EXPECT_NEAR(edf.physical[k], edf.digital[k] * 0.152587890625, 0.001);
    }
    std::vector<EdfMark> expected = marks;
    expected[3].text = "a description far longer than forty byte";
    expected[3].text.resize(40);
    auto sameMarks = [](std::vector<EdfMark> got, std::vector<EdfMark> want, double within) {
        auto byTime = [](const EdfMark& a, const EdfMark& b) {
            return a.onsetSeconds < b.onsetSeconds;
        };
        std::sort(got.begin(), got.end(), byTime);
        std::sort(want.begin(), want.end(), byTime);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].onsetSeconds, want[i].onsetSeconds, within) << want[i].text;
            EXPECT_EQ(got[i].text, want[i].text);
        }
    };
    sameMarks(edf.annotations, expected, 1e-9);

    const BiosigContents biosig = readWithBiosig(path);
    ASSERT_EQ(biosig.error, "");
    EXPECT_EQ(biosig.rate, 500);
    EXPECT_EQ(biosig.unit, "uV");
    // The same values, but for the last bits of each library's own arithmetic.
    ASSERT_EQ(biosig.samples.size(), edf.physical.size());
    for (std::size_t k = 0; k < edf.physical.size(); ++k)
        ASSERT_NEAR(biosig.samples[k], edf.physical[k], 1e-6) << "at sample " << k;
    // libbiosig keeps event times in samples of its event table's rate.
    sameMarks(biosig.events, expected, 1.0 / 500);
}

// A name that is taken is never written over; a folder that is not there is a failure
// with the system's reason, and leaves nothing behind.
TEST(EdfFile, NeverReplacesAFileAndSaysWhyItCannotBeMade)
{
    TempFolder folder;
    const auto taken = folder.file("taken.edf");
    std::ofstream(taken) << "keep";
    auto again = capture::RecordingFile::create(taken.string(), info({}));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, capture::ErrorCode::AlreadyExists);
    EXPECT_EQ(std::filesystem::file_size(taken), 4u);

    auto gone = capture::RecordingFile::create(folder.file("gone/x.edf").string(), info({}));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, capture::ErrorCode::Failed);
    EXPECT_EQ(gone.error().reason, "No such file or directory");
}

// A file that reaches the file-size limit (as one fills a disk) fails while it records:
// the writer's thread publishes why at once, and the file is finished there and then as
// EDF+ that EDFlib opens, its header counting the whole records it holds, which are the
// first samples recorded, with the annotations given before.
TEST(EdfFile, AFileThatCannotGrowIsPublishedAtOnceAndStaysReadable)
{
    TempFolder folder;
    const auto path = folder.file("full.edf");
    auto file = createEdf(path, std::chrono::system_clock::now());
    ASSERT_TRUE(file);
    file->annotate({0.5, "Beat 70"});
    const Samples samples = tone(5, 9000, 20);
    capture::SampleRing ring(std::size_t(1) << 20);
    const FileSizeLimit limit(30000); // the header and about 8.9 s of records
    auto started =
        capture::RecordingWriter::start(ring, std::move(file), std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    auto& writer = *started.value();
    ring.write(samples.data(), samples.size());
    while (!writer.failure())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const capture::RecordingWriter::Failure failure = *writer.failure();
    EXPECT_EQ(failure.reason, "File too large");
    EXPECT_EQ(failure.samples % 4410, 0u); // whole records of 0.1 s
    EXPECT_GT(failure.samples, 44100u * 5);
    EXPECT_LT(failure.samples, samples.size());
    const capture::RecordingWriter::Summary summary = writer.finish();
    EXPECT_EQ(summary.samples, failure.samples);
    EXPECT_EQ(summary.samples + summary.lost, samples.size());

    const EdfContents edf = readWithEdflib(path);
    ASSERT_EQ(edf.error, "");
    EXPECT_EQ(std::uint64_t(edf.records) * 4410, failure.samples);
    ASSERT_EQ(edf.digital.size(), std::size_t(edf.records) * 50);
    for (std::size_t k = 50; k < edf.digital.size(); k += 37)
        EXPECT_NEAR(edf.digital[k], 9000 * std::sin(2 * kPi * 5 * double(k) / 500), 1.5) << k;
    ASSERT_EQ(edf.annotations.size(), 1u);
    EXPECT_EQ(edf.annotations[0].text, "Beat 70");
    EXPECT_EQ(readWithBiosig(path).error, "");
}
