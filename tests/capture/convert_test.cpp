// The writers of --convert: a record made here (two channels at different rates, one
// without a label, a value that is NaN) as CSV and as EDF+ read back, a sample reader's
// samples as WAV and FLAC, and outputs that cannot be written, which leave nothing.

#include "capture/convert/csvwriter.h"
#include "capture/convert/edfwriter.h"
#include "capture/convert/soundwriter.h"
#include "capture/edf/edfrecord.h"
#include "soundfiles.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

using namespace capture;

// What a made-up channel hands out: its description, the samples in order, and whether its stream
// reports an error once they are used up.
struct FakeChannel {
    ChannelInfo info;
    std::vector<double> values;
    bool failsAtEnd = false; // the stream ends with an error
};

// Reads straight from the channel inside the FakeRecord that opened it, so the record has to
// outlive the stream. Each stream keeps its own position, so opening a channel again starts from
// its first sample.
class FakeStream final : public ChannelStream {
public:
    FakeStream(const FakeChannel& c, const std::string& path) : c(c), path(path) {}
    std::size_t read(double* out, std::size_t count) override
    {
        // Clamped to what is left: a request past the end gets a short count, and later calls get
        // 0.
        const std::size_t n = std::min(count, c.values.size() - at);
        std::copy_n(c.values.begin() + std::ptrdiff_t(at), n, out);
        at += n;
        return n;
    }
    Status endStatus() const override
    {
        // The answer doesn't depend on how far the stream was read. A failing channel still
        // delivers all its values, so a writer learns of the cut only by asking for the status
        // afterwards.
        if (c.failsAtEnd)
            return Error{ErrorCode::Unreadable, "Record '" + path + "' is cut short."};
        return {};
    }

private:
    const FakeChannel& c;
    std::string path;
    std::size_t at = 0;
};

class FakeRecord final : public Record {
public:
    // The parameter `list` hides the member and has been moved from by the time the body runs,
    // hence `this->list`. Channels are numbered from 1 in list order before their descriptions are
    // copied into `infos`, so both hold the same number.
    FakeRecord(std::string path, std::vector<FakeChannel> list,
               std::vector<RecordAnnotation> notes = {})
        : where(std::move(path)), list(std::move(list)), notes(std::move(notes))
    {
        for (std::size_t i = 0; i < this->list.size(); ++i) {
            this->list[i].info.number = int(i + 1);
            infos.push_back(this->list[i].info);
        }
    }
    const std::string& path() const override { return where; }
    std::string format() const override { return "fake"; }
    const std::vector<ChannelInfo>& channels() const override { return infos; }
    double seconds() const override
    {
        // The longest channel decides: in smallRecord 8 values at 4 Hz give 2 s and 5 values at 2
        // Hz give 2.5 s, so the record lasts 2.5 s. A rate must not be 0.
        double s = 0;
        for (const FakeChannel& c : list)
            s = std::max(s, double(c.values.size()) / c.info.rate);
        return s;
    }
    std::vector<double> referenceBeats() const override { return {}; }
    std::string beatsSource() const override { return {}; }
    std::vector<RecordAnnotation> annotations() const override { return notes; }
    Result<std::unique_ptr<ChannelStream>> openChannel(int number) override
    {
        // Numbers count from 1 and the list from 0. A number outside the list, 0 included, makes
        // at() throw instead of returning an Error.
        return std::unique_ptr<ChannelStream>(
            new FakeStream(list.at(std::size_t(number - 1)), where));
    }

private:
    std::string where;
    // Open streams refer to elements of this vector, so it must not change after construction.
    std::vector<FakeChannel> list;
    std::vector<ChannelInfo> infos;
    std::vector<RecordAnnotation> notes;
};

// Leaves the number to FakeRecord, which assigns it by position, and failsAtEnd at false.
FakeChannel channel(const std::string& label, double rate, const std::string& unit, double step,
                    double physMin, double physMax, std::vector<double> values)
{
    FakeChannel c;
    c.info.label = label;
    c.info.rate = rate;
    c.info.unit = unit;
    c.info.step = step;
    c.info.physMin = physMin;
    c.info.physMax = physMax;
    c.values = std::move(values);
    return c;
}

// ECG at 4 Hz in steps of 5 uV, one value NaN; an unlabelled channel at 2 Hz, longer.
FakeRecord smallRecord(const std::string& path)
{
    const double nan = std::nan("");
    return FakeRecord(
        path,
        {channel("ECG", 4, "mV", 0.005, -5.12, 5.115, {0.1, -0.25, nan, 1.005, 0.5, 0.3, 0.2, 0.1}),
         channel("", 2, "uV", 0.5, -100, 100, {10, 12.5, -3, 7.5, 5})},
        {{0.5, "N"}, {1.25, "Lights off"}, {2.0, "V"}});
}

// Binary mode keeps the bytes as they are, so line endings are compared too. A file that cannot be
// opened gives an empty string.
std::string textOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The longer channel sets the row count: 2.5 s at 4 Hz is 10 rows. Row 3, at 0.75 s, takes the 2
// Hz sample 3 * 2 / 4 = 1, which is 12.5. A NaN and the rows after a channel's end both become
// empty fields, and the channel without a label is headed by its number.
TEST(CsvWriter, EachRowAtTheFastestRateWithTheSlowerChannelRepeated)
{
    TempFolder dir;
    FakeRecord record = smallRecord(dir.file("in.fake").string());
    const auto out = dir.file("out.csv");
    const Status written = writeCsv(record, out.string());
    ASSERT_TRUE(written) << written.error().reason;
    EXPECT_EQ(textOf(out), "time_s,ECG,signal 2\n"
                           "0.000000,0.1,10\n"
                           "0.250000,-0.25,10\n"
                           "0.500000,,12.5\n"
                           "0.750000,1.005,12.5\n"
                           "1.000000,0.5,-3\n"
                           "1.250000,0.3,-3\n"
                           "1.500000,0.2,7.5\n"
                           "1.750000,0.1,7.5\n"
                           "2.000000,,5\n"
                           "2.250000,,5\n");
}

// Across the block of rows written at a time, with rates that do not divide, each value
// prints with the digits that give it back, and every row is there.
TEST(CsvWriter, ALongRecordKeepsEveryValueToItsStep)
{
    TempFolder dir;
    // Both channels last 25 s (9000 / 360 and 6000 / 240), so no field is empty; std::stod would
    // throw on one.
    std::vector<double> fast, slow;
    for (int i = 0; i < 9000; ++i)
        fast.push_back(-5 + 0.0003 * i);
    for (int i = 0; i < 6000; ++i)
        slow.push_back(i * 0.25);
    FakeRecord record(dir.file("in").string(), {channel("a", 360, "mV", 0.0003, -5, 5, fast),
                                                channel("b", 240, "mV", 0.25, 0, 2000, slow)});
    const auto out = dir.file("out.csv");
    ASSERT_TRUE(writeCsv(record, out.string()));
    std::ifstream in(out);
    std::string line;
    // Skips the header row.
    std::getline(in, line);
    std::size_t row = 0;
    while (std::getline(in, line)) {
        const auto comma = line.find(','), second = line.find(',', comma + 1);
        ASSERT_NEAR(std::stod(line.substr(0, comma)), row / 360.0, 1e-6) << row;
        // A quarter of a step is tight enough to tell a value from its neighbours one step away.
        ASSERT_NEAR(std::stod(line.substr(comma + 1, second - comma - 1)), fast[row], 0.0003 / 4)
            << row;
        // Integer division picks the latest slow sample at or before the row: row 4 gives 960 /
        // 360 = 2, so 0.5. Multiples of 0.25 are exact in binary, which allows comparing for
        // equality.
        ASSERT_EQ(std::stod(line.substr(second + 1)), slow[row * 240 / 360]) << row;
        ++row;
    }
    // Without this count, a file holding only the header would pass the loop above.
    EXPECT_EQ(row, fast.size());
}

TEST(EdfWriter, EveryChannelAtItsRateAndTheAnnotationsReadBack)
{
    // Both channels cover 6 s: 2160 samples at 360 Hz and 3 at 0.5 Hz. One sample at 0.5 Hz takes
    // 2 s, so a shorter data record could not hold a whole one.
    std::vector<double> ecg, slow;
    for (int i = 0; i < 360 * 6; ++i)
        ecg.push_back(std::sin(i * 0.05));
    for (int i = 0; i < 3; ++i)
        slow.push_back(36.5 + i * 0.1);
    const struct {
        std::string what;
        std::function<FakeRecord(const std::string&)> make;
    } cases[] = {
        {"4 Hz and 2 Hz, a NaN", smallRecord},
        {"360 Hz and 0.5 Hz, records of 2 s",
         [&](const std::string& path) {
             // The first channel gives 0 for its step and range, so the tolerance below has to
             // come from the step read back. The annotation checks text beyond ASCII and an onset
             // of a single millisecond.
             return FakeRecord(path,
                               {channel("ECG II", 360, "mV", 0, 0, 0, ecg),
                                channel("Temp", 0.5, "degC", 0.1, 30, 40, slow)},
                               {{0.001, "beat \xc3\xa9t\xc3\xa9"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        FakeRecord record = c.make(dir.file("in").string());
        const auto out = dir.file("out.edf");
        const Status written = writeEdfPlus(record, out.string());
        ASSERT_TRUE(written) << written.error().reason;
        auto back = openEdfRecord(out.string());
        ASSERT_TRUE(back) << back.error().reason;
        EXPECT_EQ((*back)->format(), "EDF+");
        ASSERT_EQ((*back)->channels().size(), record.channels().size());
        for (const ChannelInfo& want : record.channels()) {
            const ChannelInfo& got = (*back)->channels()[std::size_t(want.number - 1)];
            EXPECT_EQ(got.label, want.label);
            EXPECT_EQ(got.unit, want.unit);
            EXPECT_DOUBLE_EQ(got.rate, want.rate);
            auto in = record.openChannel(want.number);
            auto stream = (*back)->openChannel(want.number);
            ASSERT_TRUE(in && stream);
            // Far more room than the longest channel's 2160 samples needs, so one read is meant to
            // fetch everything.
            std::vector<double> a(100000), b(100000);
            a.resize((*in)->read(a.data(), a.size()));
            b.resize((*stream)->read(b.data(), b.size()));
            // The channel read back may be longer, as when one channel ends before the other; only
            // the samples the source had are compared.
            ASSERT_GE(b.size(), a.size());
            double previous = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                // EDF samples are integers and have no NaN, so the last value before it is
                // expected in its place: in the small record sample 2 must read back as -0.25. A
                // NaN at the very start would be expected as 0.
                const double v = std::isnan(a[i]) ? previous : a[i];
                // Rounding to the nearest step is off by at most half of one; the small excess
                // allows for floating-point error.
                ASSERT_NEAR(b[i], v, got.step * 0.5001) << want.number << " at " << i;
                previous = v;
            }
        }
        const auto want = record.annotations();
        const auto got = (*back)->annotations();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_NEAR(got[i].onset, want[i].onset, 1e-4);
        }
    }
}

// A reader of samples made here.
class Counting final : public SampleReader {
public:
    explicit Counting(std::size_t total) : total(total) {}
    // The factor is odd, so 65536 samples in a row are all different and a lost, repeated or
    // swapped block shows. The subtraction wraps in unsigned arithmetic and the cast keeps the low
    // 16 bits: index 0 gives -32768, index 1 gives -24849.
    static std::int16_t at(std::size_t i) { return std::int16_t((i * 7919) % 65536 - 32768); }
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        // Stops at the request or at the total, whichever comes first; `given` carries on across
        // calls, and 0 marks the end.
        std::size_t n = 0;
        for (; n < count && given < total; ++n)
            out[n] = at(given++);
        return n;
    }

private:
    std::size_t total, given = 0;
};

TEST(SoundWriter, WavAndFlacHoldTheReadersSamplesAt44100Hz)
{
    // The capital letters check that the format is chosen from the extension whatever its case.
    for (const char* name : {"out.wav", "OUT.FLAC"}) {
        SCOPED_TRACE(name);
        TempFolder dir;
        // 100003 is prime, so no block size divides it and the last block is a partial one.
        Counting reader(100003);
        const auto out = dir.file(name);
        const Status written = writeSound(reader, out.string());
        ASSERT_TRUE(written) << written.error().reason;
        int rate = 0;
        const auto back = readSoundFile(out, &rate);
        EXPECT_EQ(rate, 44100);
        ASSERT_EQ(back.size(), 100003u);
        for (std::size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], Counting::at(i)) << i;
    }
}

// Whatever fails, the reason names the output (or the record) and nothing is left of it.
TEST(ConvertErrors, AFailedConvertSaysWhyAndLeavesNothing)
{
    TempFolder dir;
    const auto input = dir.file("in.edf");
    // FakeRecord never opens its path, so this text only serves to show that the input was left
    // alone.
    std::ofstream(input) << "not looked at";
    const std::string missing = dir.file("no/such/folder/out").string();
    // A device has no name of a sound file: one that has, elsewhere.
    TempFolder links;
    // The link gives the device a name ending in .wav, and its separate folder keeps it out of the
    // listing checked after each case. Writes to /dev/full fail for lack of space.
    const auto full = links.file("full.wav");
    std::filesystem::create_symlink("/dev/full", full);
    FakeChannel failing = channel("ECG", 250, "mV", 0.005, -5, 5, std::vector<double>(300, 0.1));
    failing.failsAtEnd = true;
    const struct {
        std::string what;
        std::function<Status(FakeRecord&)> convert;
        std::string why;
        // Selects the record whose stream ends with an error after its 300 values; the other cases
        // get smallRecord.
        bool cutRecord = false;
    } cases[] = {
        {"csv into a missing folder", [&](FakeRecord& r) { return writeCsv(r, missing + ".csv"); },
         "No such file or directory"},
        {"edf into a missing folder",
         [&](FakeRecord& r) { return writeEdfPlus(r, missing + ".edf"); },
         "No such file or directory"},
        {"wav into a missing folder",
         [&](FakeRecord&) {
             Counting reader(10);
             return writeSound(reader, missing + ".wav");
         },
         "No such file or directory"},
        {"csv to a full disk", [&](FakeRecord& r) { return writeCsv(r, "/dev/full"); },
         "No space left on device"},
        {"wav to a full disk",
         [&](FakeRecord&) {
             Counting reader(100000);
             return writeSound(reader, full.string());
         },
         "No space left on device"},
        {"edf to a device", [&](FakeRecord& r) { return writeEdfPlus(r, "/dev/full"); },
         "it is not a regular file"},
        {"csv over the input", [&](FakeRecord& r) { return writeCsv(r, input.string()); },
         "it is the input itself"},
        {"a sound file of another name",
         [&](FakeRecord&) {
             Counting reader(10);
             return writeSound(reader, dir.file("out.mp3").string());
         },
         "neither in .wav nor in .flac"},
        {"csv of a record cut short",
         [&](FakeRecord& r) { return writeCsv(r, dir.file("cut.csv").string()); }, "is cut short",
         true},
        {"edf of a record cut short",
         [&](FakeRecord& r) { return writeEdfPlus(r, dir.file("cut.edf").string()); },
         "is cut short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRecord record =
            c.cutRecord ? FakeRecord(input.string(), {failing}) : smallRecord(input.string());
        const Status done = c.convert(record);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().reason.find(c.why), std::string::npos) << done.error().reason;
        std::vector<std::string> left;
        // Lists the whole folder, so a temporary file left under another name is caught as well.
        // The cases share this folder, so a leftover would also fail the ones that follow.
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("")))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"in.edf"});
        // Matters most when the output is the input itself: the refusal has to come before the
        // file is truncated.
        EXPECT_EQ(textOf(input), "not looked at");
    }
}

} // namespace
