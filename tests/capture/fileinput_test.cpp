// A file input of each kind through the reader its content chooses: the channel chosen,
// the rule from physical units to samples, the reference beats, and the errors a user
// meets.

#include "capture/convert/csvwriter.h"
#include "capture/inputs/fileinput.h"
#include "capture/inputs/inputstart.h"
#include "capture/records/channelchoice.h"
#include "capture/records/physicalscale.h"
#include "edffiles.h"
#include "shareddata.h"
#include "soundfiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <tuple>

namespace {

using namespace capture;

std::vector<char> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Channel `signal` of a WFDB record's data file, as stored: format 212 (12 bits, two
// signals in 3 bytes) or 16 (little-endian 16 bits).
std::vector<int> wfdbSamples(const std::filesystem::path& dat, int format, int signals, int signal,
                             std::size_t count)
{
    const std::vector<char> b = bytesOf(dat);
    auto byte = [&b](std::size_t i) { return int(static_cast<unsigned char>(b[i])); };
    std::vector<int> out;
    for (std::size_t frame = 0; out.size() < count; ++frame) {
        if (format == 16) {
            const std::size_t at = 2 * (frame * std::size_t(signals) + std::size_t(signal));
            out.push_back(int(std::int16_t(byte(at) | byte(at + 1) << 8)));
        } else {
            const std::size_t n = frame * std::size_t(signals) + std::size_t(signal);
            const std::size_t at = n / 2 * 3;
            int v = n % 2 == 0 ? byte(at) | (byte(at + 1) & 0x0f) << 8
                               : byte(at + 2) | (byte(at + 1) & 0xf0) << 4;
            out.push_back(v >= 2048 ? v - 4096 : v);
        }
    }
    return out;
}

std::vector<std::int16_t> readSamples(SampleReader& reader, std::size_t count)
{
    std::vector<std::int16_t> out(count);
    out.resize(reader.read(out.data(), count));
    return out;
}

std::vector<std::int16_t> readToEnd(SampleReader& reader)
{
    std::vector<std::int16_t> out, block(7919); // a prime: reads end anywhere
    while (const std::size_t got = reader.read(block.data(), block.size()))
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
    return out;
}

// The rule's sample for a value in millivolts.
double millivolts(double mv)
{
    return mv * 32768.0 / 5.0;
}

// The worst distance, in sample units, of the 44,100 Hz samples from the values at the
// input's own sampling instants (skipping the first few, and the last 16, where the sinc
// converter's filter runs past the end).
double worstOffOwnSamples(const std::vector<std::int16_t>& out, const std::vector<double>& want,
                          double rate)
{
    double worst = 0;
    for (std::size_t k = 4; k + 16 < want.size(); ++k) {
        const double at = double(k) * 44100.0 / rate;
        if (at != std::floor(at) || std::size_t(at) >= out.size())
            continue;
        worst = std::max(worst, std::abs(double(out[std::size_t(at)]) - want[k]));
    }
    return worst;
}

struct WfdbCase {
    std::string record;
    int format, signals, baseline;
    double gain, rate;
};

class WfdbFormats : public ::testing::TestWithParam<WfdbCase> {};

// The shared records in formats 212 and 16: the first channel's stored values, by the
// header's gain and baseline, at 5 mV full scale, come back at their own instants.
TEST_P(WfdbFormats, TheFirstChannelComesAsItsMillivoltsAtFiveMillivoltsFullScale)
{
    const WfdbCase& c = GetParam();
    const auto header = sharedData("ecg/wfdb/" + c.record + ".hea");
    if (header.empty())
        GTEST_SKIP() << "shared/ecg/wfdb is not beside the source tree";
    auto reader = openFileInput(header.string());
    ASSERT_TRUE(reader) << reader.error().reason;
    const std::size_t frames = std::size_t(10 * c.rate);
    const auto stored =
        wfdbSamples(header.parent_path() / (c.record + ".dat"), c.format, c.signals, 0, frames);
    std::vector<double> want;
    for (const int v : stored)
        want.push_back(millivolts((v - c.baseline) / c.gain));
    const auto out = readSamples(**reader, 10 * 44100);
    ASSERT_EQ(out.size(), 10u * 44100);
    EXPECT_LT(worstOffOwnSamples(out, want, c.rate), 330) << "1% of full scale";
}

INSTANTIATE_TEST_SUITE_P(Shared, WfdbFormats,
                         ::testing::Values(WfdbCase{"100", 212, 2, 1024, 200, 360},
                                           WfdbCase{"aami3a", 16, 1, 2048, 130, 720}),
                         [](const auto& info) { return "record" + info.param.record; });

TEST(PhysicalScale, VoltsAtFiveMillivoltsFullScaleOtherUnitsByTheirRange)
{
    struct Case {
        double toVolts, physMin, physMax, value;
        int sample;
        bool clipped;
    };
    const Case cases[] = {
        {1e-3, -10, 10, 1.0, 6554, false},    // 1 mV: a fifth of full scale
        {1e-3, -10, 10, -1.0, -6554, false},  //
        {1e-6, -1e4, 1e4, 1000, 6554, false}, // 1000 uV
        {1.0, -1, 1, 0.001, 6554, false},     // 0.001 V
        {1e-3, -10, 10, 0.0, 0, false},       // no offset removed
        {1e-3, -10, 10, -5.0, -32768, false}, // the bottom of full scale
        {1e-3, -10, 10, 5.0, 32767, true},    // +5 mV is one step beyond the top
        {1e-3, -10, 10, 7.5, 32767, true},    //
        {1e-3, -10, 10, -9.0, -32768, true},  //
        {0, 0, 100, 50, 0, false},            // no voltage: the range's middle at 0
        {0, 0, 100, 100, 32767, false},       // its ends at full scale
        {0, 0, 100, 0, -32767, false},        //
        {1e-3, -10, 10, std::nan(""), -32768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toVolts << " " << c.value);
        bool clipped = false;
        const auto scale = PhysicalScale::forChannel(c.toVolts, c.physMin, c.physMax);
        EXPECT_EQ(scale.sample(c.value, &clipped), c.sample);
        EXPECT_EQ(clipped, c.clipped);
    }
}

// A record beyond full scale: clipped, and said once, naming the record, the channel and
// when.
TEST(PhysicalScale, ARecordThatClipsIsClippedAndSaidOnce)
{
    TempFolder dir;
    EdfSignal ecg{"ECG", "mV", 250, -10, 10, {}};
    for (int i = 0; i < 3 * 250; ++i)
        ecg.values.push_back(i < 500 ? 1.0 : 8.0); // 8 mV from 2 s on
    const auto path = dir.file("loud.edf");
    ASSERT_TRUE(writeEdf(path, {ecg}));
    std::vector<std::string> warnings;
    auto reader = openFileInput(path.string(), "",
                                [&warnings](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(reader) << reader.error().reason;
    const auto out = readToEnd(**reader);
    ASSERT_EQ(out.size(), 3u * 44100);
    EXPECT_NEAR(out[44100], 6554, 2);
    EXPECT_EQ(out[int(2.5 * 44100)], 32767);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(path.string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("channel 1 (ECG)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("+-5 mV) first at 2.0 s"), std::string::npos) << warnings[0];
}

TEST(ChannelChoice, TheFirstEcgLeadByDefaultElseTheFirstAndANumberOrALabelWhenGiven)
{
    struct Case {
        std::vector<std::string> labels;
        std::string choice;
        int chosen; // 0: an error
    };
    const Case cases[] = {
        {{"Resp", "EKG II", "V1"}, "", 2}, {{"Pleth", "Resp", "ECG"}, "", 3},
        {{"Resp", "MLII", "V5"}, "", 2},   {{"Resp", "Pleth"}, "", 1},
        {{"Resp", "V1"}, "1", 1},          {{"Resp", "V1"}, "v1", 2},
        {{"Resp", "V1"}, " Resp ", 1},     {{"Resp", "V1"}, "3", 0},
        {{"Resp", "V1"}, "0", 0},          {{"Resp", "V1"}, "V2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice + " of " + c.labels.front() + " ...");
        TempFolder dir;
        std::vector<EdfSignal> signals;
        for (const auto& label : c.labels)
            signals.push_back({label, "mV", 100, -10, 10, std::vector<double>(100, 0.0)});
        const auto path = dir.file("r.edf");
        ASSERT_TRUE(writeEdf(path, signals));
        auto record = openInputRecord(path.string());
        ASSERT_TRUE(record) << record.error().reason;
        const auto chosen = chooseChannel(**record, c.choice);
        if (c.chosen == 0) {
            ASSERT_FALSE(chosen);
            EXPECT_NE(chosen.error().reason.find("has no channel"), std::string::npos);
            EXPECT_NE(chosen.error().reason.find("1 Resp, 2 V1"), std::string::npos)
                << chosen.error().reason;
            auto reader = openFileInput(path.string(), c.choice);
            EXPECT_FALSE(reader);
        } else {
            ASSERT_TRUE(chosen) << chosen.error().reason;
            EXPECT_EQ(*chosen, c.chosen);
        }
    }
}

TEST(ChannelChoice, TheListGivesEachChannelsLabelRateAndUnitAndMarksTheDefault)
{
    TempFolder dir;
    const auto path = dir.file("r.edf");
    ASSERT_TRUE(writeEdf(path, {{"Resp", "Ohm", 25, 0, 100, std::vector<double>(25, 1.0)},
                                {"ECG I", "uV", 200, -5000, 5000, std::vector<double>(200, 0.0)}}));
    const auto list = listFileChannels(path.string());
    ASSERT_TRUE(list) << list.error().reason;
    EXPECT_NE(list->find("  1  Resp   25 Hz  Ohm\n"), std::string::npos) << *list;
    EXPECT_NE(list->find("  2  ECG I  200 Hz  uV  (default)\n"), std::string::npos) << *list;
}

// Record 100's annotations (100.atr) give its beats at the samples WFDB gives them: the
// shared 100.csv, made from the same annotations.
TEST(ReferenceBeats, AWfdbRecordsAnnotationsGiveItsBeatsAtWfdbsSamples)
{
    const auto header = sharedData("ecg/wfdb/100.hea");
    if (header.empty())
        GTEST_SKIP() << "shared/ecg/wfdb is not beside the source tree";
    const auto beats = fileReferenceBeats(header.string());
    ASSERT_TRUE(beats) << beats.error().reason;
    std::ifstream csv(header.parent_path().parent_path() / "100.csv");
    std::string line;
    std::getline(csv, line); // time_s,symbol
    std::vector<double> want;
    while (std::getline(csv, line))
        want.push_back(std::stod(line));
    ASSERT_EQ(beats->times.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(beats->times[i], want[i], 0.0005) << i;
    EXPECT_NE(beats->source.find("100.atr"), std::string::npos);
}

// A small WFDB record of its own: format 16, one signal, the checksum the header gives.
void writeWfdb(const std::filesystem::path& dir, const std::vector<std::int16_t>& samples,
               int checksumOffBy = 0, std::size_t datBytes = SIZE_MAX)
{
    std::uint16_t sum = 0;
    for (const auto v : samples)
        sum = std::uint16_t(sum + std::uint16_t(v));
    std::ofstream hea(dir / "rec.hea");
    hea << "rec 1 250 " << samples.size() << "\n"
        << "rec.dat 16 200 16 0 " << samples.front() << " "
        << int(std::int16_t(std::uint16_t(sum + checksumOffBy))) << " 0 ECG\n";
    std::ofstream dat(dir / "rec.dat", std::ios::binary);
    for (std::size_t i = 0; i < samples.size() && 2 * i < datBytes; ++i) {
        const auto u = std::uint16_t(samples[i]);
        dat.put(char(u & 0xff)).put(char(u >> 8));
    }
}

// How the tests read records: libbiosig's formats through the program's own child.
RecordOptions withChild()
{
    RecordOptions records;
    records.childProgram = HM_BIOSIG_PROGRAM;
    return records;
}

TEST(RecordErrors, EachNamesTheFileAndTheReason)
{
    std::vector<std::int16_t> samples(2500);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(i % 250 < 10 ? 300 : -20);
    struct Case {
        std::string what;
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        std::string channel;
        std::string atOpen; // empty: opens, and the error comes at the end
        std::string atEnd;
    };
    const Case cases[] = {
        {"a whole record", [&](const auto& d) { return writeWfdb(d, samples), d / "rec.hea"; }, "",
         "", ""},
        {"no data file",
         [&](const auto& d) {
             writeWfdb(d, samples);
             std::filesystem::remove(d / "rec.dat");
             return d / "rec.hea";
         },
         "", "its data file '", ""},
        {"a short data file",
         [&](const auto& d) { return writeWfdb(d, samples, 0, 3000), d / "rec.hea"; }, "",
         "holds 3,000 bytes where the header's 2,500 samples need 5,000", ""},
        {"a checksum that does not match",
         [&](const auto& d) { return writeWfdb(d, samples, 1), d / "rec.hea"; }, "", "",
         "where the header's checksum is"},
        // White space before a line's first field is no field (libbiosig crashed on it).
        {"a record line that starts with a space",
         [&](const auto& d) {
             writeWfdb(d, samples);
             std::ifstream in(d / "rec.hea");
             const std::string text{std::istreambuf_iterator<char>(in), {}};
             std::ofstream(d / "rec.hea") << " " << text;
             return d / "rec.hea";
         },
         "", "", ""},
        {"a signal line that starts with a tab",
         [&](const auto& d) {
             writeWfdb(d, samples);
             std::ifstream in(d / "rec.hea");
             std::string text{std::istreambuf_iterator<char>(in), {}};
             text.insert(text.find('\n') + 1, "\t");
             std::ofstream(d / "rec.hea") << text;
             return d / "rec.hea";
         },
         "", "", ""},
        {"no such channel", [&](const auto& d) { return writeWfdb(d, samples), d / "rec.hea"; },
         "2", "has no channel '2': its channels are 1 ECG", ""},
        {"a format neither reader knows",
         [](const auto& d) {
             std::ofstream(d / "r.bin", std::ios::binary) << std::string(600, '\x7f') << "xyz";
             return d / "r.bin";
         },
         "", "Nor is it a record format libbiosig knows.", ""},
        {"a record named without its .hea",
         [&](const auto& d) { return writeWfdb(d, samples), d / "rec"; }, "", "", ""},
        {"its signal file named in place of its header",
         [&](const auto& d) { return writeWfdb(d, samples), d / "rec.dat"; }, "",
         "is the signal file of a WFDB record: name its header, '", ""},
        // libsndfile refuses it, and libbiosig died of it (SIGFPE).
        {"a damaged sound file",
         [](const auto& d) {
             const auto au = sharedData("repro/au-zero-channels-sigfpe.au");
             if (!au.empty())
                 std::filesystem::copy_file(au, d / "x.au");
             return d / "x.au";
         },
         "", "Its first bytes are a sound format's, so it is not read as a record.", ""},
        // One byte changed from a valid GDF file: libbiosig crashed the program.
        {"a GDF file that crashes libbiosig",
         [](const auto& d) {
             const auto gdf = sharedData("repro/gdf-1byte-crash-a.gdf");
             if (!gdf.empty())
                 std::filesystem::copy_file(gdf, d / "x.gdf");
             return d / "x.gdf";
         },
         "", "cannot be read", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::filesystem::path path = c.make(dir.file(""));
        if (!std::filesystem::exists(path) && !std::filesystem::exists(path.string() + ".hea"))
            continue; // the shared data is not beside the source tree
        auto reader = openFileInput(path.string(), c.channel, {}, withChild());
        if (!c.atOpen.empty()) {
            ASSERT_FALSE(reader);
            EXPECT_NE(reader.error().reason.find(path.string()), std::string::npos)
                << reader.error().reason;
            EXPECT_NE(reader.error().reason.find(c.atOpen), std::string::npos)
                << reader.error().reason;
            continue;
        }
        ASSERT_TRUE(reader) << reader.error().reason;
        EXPECT_EQ(readToEnd(**reader).size(), 10u * 44100);
        const Status end = (*reader)->endStatus();
        if (c.atEnd.empty()) {
            EXPECT_TRUE(end) << end.error().reason;
        } else {
            ASSERT_FALSE(end);
            EXPECT_NE(end.error().reason.find(path.string()), std::string::npos);
            EXPECT_NE(end.error().reason.find(c.atEnd), std::string::npos) << end.error().reason;
        }
    }
}

// The rows of a CSV file after its `headings` lines, each its fields as numbers (NaN for
// an empty one).
std::vector<std::vector<double>> csvRows(const std::filesystem::path& path, int headings)
{
    std::ifstream in(path);
    std::string line;
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < headings && std::getline(in, line); ++i) {
    }
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<double> row;
        std::size_t at = 0;
        while (at <= line.size()) {
            const std::size_t comma = std::min(line.find(',', at), line.size());
            const std::string field = line.substr(at, comma - at);
            row.push_back(field.empty() ? std::nan("") : std::stod(field));
            at = comma + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// Every fixture of the field's formats, converted to CSV, gives the physical values the
// WFDB library reads (its NAME.csv: two heading lines, times rounded to 1 ms) within half a
// quantisation step, at times within 0.5 ms; and read as an input it comes to its end with
// no checksum or full-scale complaint.
TEST(FormatFixtures, EveryFixtureConvertsToTheValuesTheWfdbLibraryReads)
{
    const auto dir = sharedData("ecg/formats");
    if (dir.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    std::vector<std::filesystem::path> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        const std::string stem = entry.path().stem().string();
        if ((ext == ".hea" && !stem.starts_with("mseg_")) || ext == ".edf" || ext == ".bdf")
            fixtures.push_back(entry.path());
    }
    std::sort(fixtures.begin(), fixtures.end());
    ASSERT_GE(fixtures.size(), 20u);
    TempFolder out;
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.filename().string());
        auto record = openInputRecord(fixture.string(), withChild());
        ASSERT_TRUE(record) << record.error().reason;
        std::vector<double> halfSteps;
        for (const ChannelInfo& c : (*record)->channels())
            halfSteps.push_back(c.step / 2 + 1e-9);
        const auto csv = out.file(fixture.stem().string() + ".csv");
        const Status written = writeCsv(**record, csv.string());
        ASSERT_TRUE(written) << written.error().reason;
        // The EDF and BDF files hold fmt212's record.
        const std::string truth =
            fixture.extension() == ".hea" ? fixture.stem().string() : "fmt212";
        const auto want = csvRows(dir / (truth + ".csv"), 2);
        const auto got = csvRows(csv, 1);
        ASSERT_EQ(got.size(), want.size());
        double worstTime = 0;
        std::vector<double> worst(halfSteps.size(), 0);
        for (std::size_t r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].size(), halfSteps.size() + 1) << "row " << r;
            ASSERT_EQ(want[r].size(), got[r].size()) << "row " << r;
            worstTime = std::max(worstTime, std::abs(got[r][0] - want[r][0]));
            for (std::size_t c = 0; c < halfSteps.size(); ++c)
                worst[c] = std::max(worst[c], std::abs(got[r][c + 1] - want[r][c + 1]));
        }
        EXPECT_LE(worstTime, 0.0005 + 1e-9); // the truth is rounded to 1 ms
        for (std::size_t c = 0; c < halfSteps.size(); ++c)
            EXPECT_LE(worst[c], halfSteps[c]) << "channel " << c + 1;
        record->reset(); // libedf opens a file once at a time

        std::vector<std::string> warnings;
        auto reader = openFileInput(
            fixture.string(), "", [&warnings](const std::string& w) { warnings.push_back(w); },
            withChild());
        ASSERT_TRUE(reader) << reader.error().reason;
        readToEnd(**reader);
        const Status end = (*reader)->endStatus();
        EXPECT_TRUE(end) << end.error().reason;
        for (const std::string& w : warnings) {
            EXPECT_EQ(w.find("checksum"), std::string::npos) << w;
            EXPECT_EQ(w.find("beyond full scale"), std::string::npos) << w;
        }
    }
}

} // namespace

namespace {

// The header's start date and time set as a recorder sets them: the fixed header's
// "dd.mm.yyhh.mm.ss" and EDF+'s "Startdate dd-MMM-yyyy" in the recording field, which
// must agree.
void setEdfStart(const std::filesystem::path& path, const std::string& clock,
                 const std::string& startdate)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string header(256, '\0');
    f.read(header.data(), 256);
    const std::size_t at = header.find("Startdate ", 88);
    ASSERT_NE(at, std::string::npos);
    header.replace(at + 10, startdate.size(), startdate);
    header.replace(168, clock.size(), clock);
    f.seekp(0);
    f.write(header.data(), 256);
}

} // namespace

// When an input began: an EDF+ header's local time, the time this program writes into a
// recording's comment (UTC), and none for a file that says nothing of it.
TEST(InputStart, FromAnEdfHeaderOrASoundFilesComment)
{
    TempFolder dir;
    EdfSignal ecg{"ECG", "mV", 250, -10, 10, std::vector<double>(2 * 250, 0.0)};
    const auto edf = dir.file("night.edf");
    ASSERT_TRUE(writeEdf(edf, {ecg}));
    setEdfStart(edf, "01.05.2421.30.05", "01-MAY-2024");
    const auto start = inputStart(edf.string());
    ASSERT_TRUE(start);
    EXPECT_EQ(std::tie(start->year, start->month, start->day, start->hour, start->minute),
              std::make_tuple(2024, 5, 1, 21, 30));
    EXPECT_DOUBLE_EQ(start->second, 5);
    EXPECT_FALSE(start->utc); // EDF+ states local time

    const auto wav = dir.file("rec.wav");
    const std::vector<std::int16_t> silence(4410, 0);
    ASSERT_TRUE(writeSoundFile(wav, silence, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    EXPECT_FALSE(inputStart(wav.string())); // a plain sound file says nothing
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(dir.file("stamped.wav").c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        sf_set_string(f, SF_STR_COMMENT, "Recording started 2024-05-01T19:30:05.250Z");
        sf_write_short(f, silence.data(), sf_count_t(silence.size()));
        sf_close(f);
    }
    const auto stamped = inputStart(dir.file("stamped.wav").string());
    ASSERT_TRUE(stamped);
    EXPECT_EQ(std::tie(stamped->hour, stamped->minute), std::make_tuple(19, 30));
    EXPECT_DOUBLE_EQ(stamped->second, 5.25);
    EXPECT_TRUE(stamped->utc);
}

// The first date and time a comment holds, and none where it holds no real one.
TEST(InputStart, IsoTimesInText)
{
    EXPECT_TRUE(isoStart("on 2024-05-01 21:30:00 at home"));
    EXPECT_FALSE(isoStart("2024-05-01T21:30:00Z")->second != 0);
    for (const char* bad : {"", "2024-13-01T21:30:00", "2024-05-01T25:30:00", "2024-05-01",
                            "2024-05-01T21:30", "20240501T213000"})
        EXPECT_FALSE(isoStart(bad)) << bad;
}
