// WFDB records read with our own code: the shared fixtures of every storage format and
// layout against the values the WFDB library reads, records written here in each format,
// the damaged records that once broke the program, and the errors a user meets.

#include "capture/wfdb/wfdbannotations.h"
#include "capture/wfdb/wfdbheader.h"
#include "capture/wfdb/wfdbrecord.h"
#include "capture/wfdb/wfdbsamples.h"
#include "shareddata.h"

#include <FLAC/stream_encoder.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace {

using namespace capture;
using namespace capture::wfdb;
namespace fs = std::filesystem;

// A directory of the test's own, deleted with its contents by the destructor. Declare it before
// the records opened from it: locals are destroyed in reverse order, so the records then go first.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six X's in place, so the name has to be a writable string.
        std::string name = (fs::temp_directory_path() / "hm-wfdb-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempDir()
    {
        // The overload with an error code does not throw for file system errors, which would end
        // the program if they left a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// Reads a stream to its end. A read shorter than the block counts as the end, so a stream has to
// fill the block until its samples run out. With 36,000 samples, four full reads give 31,676 and
// the fifth ends the loop with 4,324.
std::vector<double> readAll(ChannelStream& s, std::size_t block = 7919)
{
    std::vector<double> out, part(block);
    while (const std::size_t n = s.read(part.data(), part.size())) {
        out.insert(out.end(), part.begin(), part.begin() + std::ptrdiff_t(n));
        if (n < block)
            break;
    }
    return out;
}

// Every channel of a record to its end, each stream's end status checked.
std::vector<std::vector<double>> readChannels(Record& r)
{
    std::vector<std::vector<double>> out;
    for (const ChannelInfo& c : r.channels()) {
        auto s = r.openChannel(c.number);
        EXPECT_TRUE(s.ok()) << s.error().reason;
        // EXPECT_TRUE does not leave the function, so this return keeps a failed open from being
        // dereferenced. The caller then gets fewer channels than the record has.
        if (!s)
            return out;
        out.push_back(readAll(**s));
        // Asked for after the last sample, because a checksum can be judged only once the whole
        // channel has been read.
        const Status end = (*s)->endStatus();
        EXPECT_TRUE(end.ok()) << r.path() << " channel " << c.number << ": " << end.error().reason;
    }
    return out;
}

// Gives null after recording a test failure, so callers have to check the pointer before using it.
std::unique_ptr<Record> openOk(const std::string& path, const std::string& annotator = "atr")
{
    auto r = openWfdbRecord(path, annotator);
    EXPECT_TRUE(r.ok()) << r.error().reason;
    return r ? std::move(r).value() : nullptr;
}

// rdsamp's CSV: two quoted heading lines, then a time and one value per signal per row.
struct Csv {
    // One entry per row. The time cell is kept apart, so columns[0] is the first signal and not
    // the time.
    std::vector<double> times;
    std::vector<std::vector<double>> columns;
};

Csv readCsv(const fs::path& path)
{
    Csv csv;
    std::ifstream in(path);
    std::string line;
    // Both heading lines are read and dropped.
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string cell;
        for (std::size_t k = 0; std::getline(row, cell, ','); ++k) {
            // A cell of just "-" has no value and becomes NaN; stod would throw on it.
            const double v = cell == "-" ? NAN : std::stod(cell);
            if (k == 0) {
                csv.times.push_back(v);
                continue;
            }
            // The first row creates the columns as its cells arrive: cell 1 makes columns[0], cell
            // 2 makes columns[1]. Later rows find them there.
            if (csv.columns.size() < k)
                csv.columns.resize(k);
            csv.columns[k - 1].push_back(v);
        }
    }
    return csv;
}

TEST(WfdbFixtures, EveryRecordReadsAsTheWfdbLibraryReadsIt)
{
    const fs::path dir = sharedData("ecg/formats");
    if (dir.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    int records = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path hea = entry.path();
        const std::string name = hea.stem().string();
        if (hea.extension() != ".hea" || name.starts_with("mseg_"))
            continue;
        SCOPED_TRACE(name);
        ++records;
        EXPECT_TRUE(looksLikeWfdbHeader(hea.string()));
        auto r = openOk(hea.string());
        ASSERT_TRUE(r);
        const Csv csv = readCsv(dir / (name + ".csv"));
        const auto values = readChannels(*r);
        ASSERT_EQ(values.size(), csv.columns.size());
        // The CSV has a row per sample of the fastest channel (a slower one's repeated).
        double csvRate = 0;
        // The highest rate sets the spacing of the CSV's rows.
        for (const ChannelInfo& c : r->channels())
            csvRate = std::max(csvRate, c.rate);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const ChannelInfo& c = r->channels()[k];
            // Rows per sample of this channel. Beside a 720 Hz channel, a 360 Hz one has 2, so its
            // sample i is compared with row 2i.
            const auto every = std::size_t(std::lround(csvRate / c.rate));
            ASSERT_EQ(values[k].size() * every, csv.times.size()) << c.label;
            EXPECT_NEAR(double(values[k].size()) / c.rate, r->seconds(), 1e-9);
            for (std::size_t i = 0; i < values[k].size(); ++i) {
                const std::size_t row = i * every;
                // Half a step leaves room for decimals rounded in the CSV, while a value wrong by
                // one ADC unit is a whole step away and fails.
                ASSERT_NEAR(values[k][i], csv.columns[k][row], c.step / 2 + 1e-9)
                    << c.label << " sample " << i;
                // Half a millisecond is the most that a time rounded to three decimals can be off.
                ASSERT_NEAR(double(i) / c.rate, csv.times[row], 0.0005 + 1e-9);
            }
        }
    }
    // Keeps an empty or half-copied directory from passing with little or nothing compared.
    EXPECT_GE(records, 16);
}

TEST(WfdbFixtures, ChannelsCarryTheirHeadersScale)
{
    const fs::path dir = sharedData("ecg/formats");
    if (dir.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    auto r = openOk((dir / "r208.hea").string());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->format(), "WFDB (format 212)");
    ASSERT_EQ(r->channels().size(), 2u);
    const ChannelInfo& v1 = r->channels()[1];
    EXPECT_EQ(v1.label, "V1");
    EXPECT_EQ(v1.unit, "mV");
    EXPECT_DOUBLE_EQ(v1.toVolts, 1e-3);
    EXPECT_DOUBLE_EQ(v1.rate, 360);
    // The size of one ADC unit: 0.005 mV means 200 units per mV. The range below follows from it,
    // -1024 x 0.005 = -5.12 and 1023 x 0.005 = 5.115.
    EXPECT_DOUBLE_EQ(v1.step, 0.005);
    // 11 bits about ADC zero 1024, baseline 1024: -1024 .. 1023 adu.
    EXPECT_DOUBLE_EQ(v1.physMin, -5.12);
    EXPECT_DOUBLE_EQ(v1.physMax, 5.115);
    EXPECT_DOUBLE_EQ(r->seconds(), 10);

    auto mf = openOk((dir / "mf.hea").string());
    ASSERT_TRUE(mf);
    // The rate belongs to the channel, as signals of one record can be sampled at different rates.
    EXPECT_DOUBLE_EQ(mf->channels()[0].rate, 720);
    EXPECT_DOUBLE_EQ(mf->channels()[1].rate, 360);
}

TEST(WfdbAnnotations, R208GivesItsSeventeenAnnotationsAndSixteenBeats)
{
    const fs::path dir = sharedData("ecg/formats");
    if (dir.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    auto r = openOk((dir / "r208.hea").string());
    ASSERT_TRUE(r);
    // openOk's default annotator is "atr", which picks the file of that extension beside the
    // header.
    EXPECT_EQ(r->beatsSource(), "'" + (dir / "r208.atr").string() + "'");
    // rdann's listing: time, sample, type, sub, chan, num, aux.
    std::ifstream in(dir / "r208.atr.txt");
    std::string line;
    // Drops the listing's heading line.
    std::getline(in, line);
    std::vector<RecordAnnotation> expected;
    std::vector<double> beats;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string time, type, aux;
        long sample = 0;
        int sub = 0, chan = 0, num = 0;
        // A row without a seventh word leaves aux empty, and the expected text is then the type
        // alone. With one, the two are joined by a space, as in "+ (N".
        row >> time >> sample >> type >> sub >> chan >> num >> aux;
        expected.push_back({double(sample) / 360, aux.empty() ? type : type + " " + aux});
        // "+" marks a change of rhythm, not a beat. One such row is the difference between the 17
        // annotations and the 16 beats.
        if (type != "+")
            beats.push_back(double(sample) / 360);
    }
    ASSERT_EQ(expected.size(), 17u);
    ASSERT_EQ(beats.size(), 16u);
    const auto got = r->annotations();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_NEAR(got[i].onset, expected[i].onset, 1e-9) << i;
    }
    EXPECT_EQ(got[0].text, "+ (N");
    const auto refs = r->referenceBeats();
    ASSERT_EQ(refs.size(), beats.size());
    for (std::size_t i = 0; i < refs.size(); ++i)
        EXPECT_NEAR(refs[i], beats[i], 1e-9);
}

TEST(WfdbAnnotations, WordsSetTheFieldsOfTheAnnotationBeforeThem)
{
    // Packs an annotation word: the code in the upper 6 bits, the data in the lower 10, low byte
    // first. w(1, 100) is 0x0464, stored as 64 04. Data has to stay below 1024 or it would spill
    // into the code.
    auto w = [](int code, int data) {
        const unsigned v = unsigned(code) << 10 | unsigned(data);
        return std::vector<std::uint8_t>{std::uint8_t(v & 0xff), std::uint8_t(v >> 8)};
    };
    std::vector<std::uint8_t> b;
    auto add = [&b](const std::vector<std::uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
    };
    add(w(1, 100));                // N at 100
    add(w(62, 1));                 // CHN 1, kept for the next ones
    add(w(61, 3));                 // SUB 3, this one only
    add(w(59, 0));                 // SKIP 70,000 ...
    // The skip is a 32-bit number with its high half first, each half low byte first: 1 x 65,536 +
    // 4,464 = 70,000.
    add({0x01, 0x00, 0x70, 0x11}); // ... high word 1, low word 0x1170
    add(w(5, 30));                 // ... before this V: 100 + 70000 + 30
    add(w(63, 3));                 // AUX of 3 bytes, padded
    // The fourth byte is padding that the stated length of 3 does not count. Without it the next
    // word would be read one byte out of step.
    add({'a', 'b', 'c', 0});
    add(w(14, 0)); // ~ at the same time, channel still 1
    add({0, 0});   // the end
    add(w(1, 5));  // after the end: not read
    const auto a = parseAnnotations(b, "t.atr");
    ASSERT_TRUE(a.ok()) << a.error().reason;
    ASSERT_EQ(a->list.size(), 3u);
    EXPECT_EQ(a->list[0].sample, 100);
    EXPECT_EQ(a->list[0].subtype, 3);
    // CHN and SUB come after the annotation they describe, so the first N already has both values.
    EXPECT_EQ(a->list[0].channel, 1);
    EXPECT_EQ(a->list[1].sample, 70130);
    // The subtype falls back to 0 for the next annotation, while the channel is carried on to the
    // last one.
    EXPECT_EQ(a->list[1].subtype, 0);
    EXPECT_EQ(a->list[1].aux, "abc");
    EXPECT_EQ(a->list[2].channel, 1);
    EXPECT_EQ(annotationSymbol(a->list[2].code), "~");
    // A code without a symbol is shown as its number in brackets.
    EXPECT_EQ(annotationSymbol(15), "[15]");
}

TEST(WfdbHeader, EveryFieldAndItsDefault)
{
    // Covers CRLF line ends, a blank line and comments at both ends. In the record line, 360/10(5)
    // is the sampling frequency, the counter frequency and the base counter. The first signal's
    // 212x2:3+512 is format, samples per frame, skew and byte offset, and 100(1024)/uV is gain,
    // baseline and units.
    const auto h = parseHeader("# a comment first\r\n"
                               "rec 3 360/10(5) 650000 12:30:00 25/04/1989\r\n"
                               "a.dat 212x2:3+512 100(1024)/uV 11 1000 995 -22131 0 MLII lead\r\n"
                               "\r\n"
                               "a.dat 212 0 12 7\r\n"
                               "b.dat 16\r\n"
                               "# 69 M\r\n",
                               "rec.hea");
    ASSERT_TRUE(h.ok()) << h.error().reason;
    EXPECT_EQ(h->name, "rec");
    EXPECT_DOUBLE_EQ(h->frequency, 360);
    EXPECT_DOUBLE_EQ(h->counterFrequency, 10);
    EXPECT_DOUBLE_EQ(h->baseCounter, 5);
    EXPECT_EQ(h->samples, 650000);
    EXPECT_EQ(h->baseTime, "12:30:00");
    EXPECT_EQ(h->baseDate, "25/04/1989");
    ASSERT_EQ(h->signals.size(), 3u);
    const Signal& a = h->signals[0];
    EXPECT_EQ(a.file, "a.dat");
    EXPECT_EQ(a.format, 212);
    EXPECT_EQ(a.samplesPerFrame, 2);
    EXPECT_EQ(a.skew, 3);
    EXPECT_EQ(a.byteOffset, 512);
    EXPECT_DOUBLE_EQ(a.gain, 100);
    EXPECT_EQ(a.baseline, 1024);
    EXPECT_EQ(a.units, "uV");
    EXPECT_EQ(a.resolution, 11);
    EXPECT_EQ(a.adcZero, 1000);
    EXPECT_EQ(a.initial, 995);
    EXPECT_EQ(a.checksum, -22131);
    // The description runs to the end of the line, blanks included.
    EXPECT_EQ(a.description, "MLII lead");
    // Gain 0 is 200, the baseline the ADC zero, the initial value too, units mV.
    const Signal& b = h->signals[1];
    EXPECT_DOUBLE_EQ(b.gain, 200);
    // Tells a gain of 0 in the header from a real gain of 200, since both read as 200.
    EXPECT_TRUE(b.uncalibrated);
    EXPECT_EQ(b.baseline, 7);
    EXPECT_EQ(b.initial, 7);
    EXPECT_EQ(b.units, "mV");
    // This line gives no offset of its own, but it shares a.dat with the signal before it.
    EXPECT_EQ(b.byteOffset, 512); // the group's
    // The line stops before the checksum field, so there is nothing to compare the samples with.
    EXPECT_FALSE(b.checksum);
    const Signal& c = h->signals[2];
    // Without a resolution field the format decides: 12 bits for format 16 here, 10 for format 8
    // in the short header below.
    EXPECT_EQ(c.resolution, 12);
    EXPECT_TRUE(c.description.empty());
    // The comment lines before the record line and after the signals are both kept.
    EXPECT_EQ(h->info.size(), 2u);

    const auto bare = parseHeader("rec 1\nrec.dat 8\n", "rec.hea");
    ASSERT_TRUE(bare.ok()) << bare.error().reason;
    // With no frequency in the record line, 250 is used.
    EXPECT_DOUBLE_EQ(bare->frequency, 250);
    // A missing sample count stays unset, so it is not mistaken for a record of length 0.
    EXPECT_FALSE(bare->samples);
    EXPECT_EQ(bare->signals[0].resolution, 10);
}

TEST(WfdbHeader, ContentSniffFollowsTheRecordLine)
{
    TempDir t;
    struct Case {
        // The last case needs a std::string built with a length: its 10 characters are the 9 of
        // "100 2 360" and a NUL, at which a C string would end.
        std::string text;
        bool header;
    } cases[] = {
        {"100 2 360 650000\n100.dat 212 200\n", true},
        {"# made by hand\n\nmulti/3 2 360 45000\n", true},
        {"rec 1\n", true},
        {"rec 1 360 100 10:00:00 1/2/2000\n", true},
        {"0       12345 M 01-JAN-2000 Patient X                            Startdate", false},
        {"hello world\n", false},
        {"100 two 360\n", false},
        {"100 2 fast\n", false},
        {std::string("100 2 360\0", 10), false},
    };
    // The text starting "0 12345 M" has a name and a number like a record line, but its third
    // field is no frequency. "100 2 fast" fails in the same way.
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeWfdbHeader(t.write("f", c.text)), c.header) << c.text;
    const fs::path repro = sharedData("repro");
    if (!repro.empty()) {
        EXPECT_FALSE(looksLikeWfdbHeader((repro / "valid-edf-numeric-patient-16ch.edf").string()));
    }

    t.write("100.hea", "100 1 360 1\n100.dat 16\n");
    t.write("100.dat", "xx");
    const std::string stem = (t.path / "100").string();
    // A bare record name, its data file and the header itself all lead to the same header.
    EXPECT_EQ(wfdbHeaderFor(stem), stem + ".hea");
    EXPECT_EQ(wfdbHeaderFor(stem + ".dat"), stem + ".hea");
    EXPECT_EQ(wfdbHeaderFor(stem + ".hea"), stem + ".hea");
    // No 200.hea exists, so the result is empty. Check it before dereferencing.
    EXPECT_FALSE(wfdbHeaderFor((t.path / "200").string()));
    auto r = openWfdbRecord(*wfdbHeaderFor(stem));
    EXPECT_TRUE(r.ok());
}

// A writer of the formats, for records made here.
void put(std::string& out, int format, const std::vector<int>& samples)
{
    // Keeps the low 8 bits, so a negative sample comes out in two's complement when its bytes are
    // shifted down one by one.
    auto byte = [&out](unsigned v) { out.push_back(char(v & 0xff)); };
    // Two 12-bit samples share three bytes: the low byte of the first, then the top four bits of
    // both with the second's above, then the low byte of the second. The pair -2, 3 is 0xffe and
    // 0x003, written as fe 0f 03.
    if (format == 212) {
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            const unsigned a = unsigned(samples[i]) & 0xfff;
            const unsigned b = i + 1 < samples.size() ? unsigned(samples[i + 1]) & 0xfff : 0;
            byte(a);
            byte((a >> 8) | (b >> 8) << 4);
            // An odd last sample has no partner and takes two bytes, so 3 samples take 3 + 2 = 5.
            if (i + 1 < samples.size())
                byte(b);
        }
        return;
    }
    for (const int s : samples) {
        // Shifts and additions on the unsigned value wrap in a defined way for negative samples.
        const auto u = unsigned(s);
        switch (format) {
        case 80:
            // Stored with an offset: -128 becomes byte 0, and 0 becomes 128.
            byte(u + 128);
            break;
        case 16:
            byte(u), byte(u >> 8);
            break;
        case 61:
            // High byte first, the reverse of format 16.
            byte(u >> 8), byte(u);
            break;
        case 160:
            // Format 16 with an offset of 32,768, so -32,768 is stored as 0 and 0 as 0x8000.
            byte(u + 32768), byte((u + 32768) >> 8);
            break;
        case 24:
            byte(u), byte(u >> 8), byte(u >> 16);
            break;
        case 32:
            byte(u), byte(u >> 8), byte(u >> 16), byte(u >> 24);
            break;
        }
    }
}

// The sum of the samples cut to 16 bits and read as signed, the form a header carries. Two samples
// of 30,000 add up to 60,000, which gives -5,536. The sum is unsigned so that overflow wraps
// instead of being undefined.
int checksumOf(const std::vector<int>& v)
{
    unsigned sum = 0;
    for (const int s : v)
        sum += unsigned(s);
    return int(std::int16_t(std::uint16_t(sum & 0xffff)));
}

TEST(WfdbWritten, TwelveSignalsInEveryFormatReadEachItsOwn)
{
    constexpr int kSignals = 12, kFrames = 36000;
    // Peak amplitude each format holds with room (80: 8 bits, 212: 12).
    const std::pair<int, int> formats[] = {{16, 30000}, {24, 8000000}, {32, 2000000000},
                                           {61, 30000}, {80, 120},     {160, 30000},
                                           {212, 2000}};
    for (const auto& [format, peak] : formats) {
        SCOPED_TRACE("format " + std::to_string(format));
        TempDir t;
        std::vector<std::vector<int>> truth(kSignals);
        std::string header = "e12 12 360 36000\n", data;
        std::vector<int> frames;
        // Each signal has its own amplitude, frequency and phase, so a sample taken from a
        // neighbour's place in the frame shows up. The largest amplitude is 12/13 of the peak.
        for (int k = 0; k < kSignals; ++k)
            for (int i = 0; i < kFrames; ++i)
                truth[std::size_t(k)].push_back(
                    int(std::lround(double(peak) * (k + 1) / 13.0 *
                                    std::sin(2 * std::numbers::pi * (k + 1) * i / 360.0 + k))));
        // Stored frame by frame: sample i of signal k is value i x 12 + k of the file.
        for (int i = 0; i < kFrames; ++i)
            for (int k = 0; k < kSignals; ++k)
                frames.push_back(truth[std::size_t(k)][std::size_t(i)]);
        put(data, format, frames);
        // The peaks all divide by 5, giving whole gains such as 120 / 5 = 24. The six decimals of
        // std::to_string then lose nothing, and the values can be compared closely below.
        const double gain = peak / 5.0;
        // The baselines run from -6 to 5 while the ADC zero field stays 0, so a reader that mixed
        // up the two would be off by up to 6 units.
        for (int k = 0; k < kSignals; ++k)
            header += "e12.dat " + std::to_string(format) + " " + std::to_string(gain) + "(" +
                      std::to_string(k - 6) + ")/mV 16 0 0 " +
                      std::to_string(checksumOf(truth[std::size_t(k)])) + " 0 lead " +
                      std::to_string(k + 1) + "\n";
        t.write("e12.dat", data);
        auto r = openOk(t.write("e12.hea", header));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->channels().size(), std::size_t(kSignals));
        EXPECT_DOUBLE_EQ(r->seconds(), 100);
        // Every stream open at once, read in turns: each has its own file position.
        std::vector<std::unique_ptr<ChannelStream>> streams;
        for (int k = 1; k <= kSignals; ++k) {
            // Channels are numbered from 1, the vectors here from 0.
            auto s = r->openChannel(k);
            ASSERT_TRUE(s.ok()) << s.error().reason;
            streams.push_back(std::move(s).value());
        }
        std::vector<std::vector<double>> got(kSignals);
        // 36,000 samples take eight full blocks, 32,008 samples, and a ninth of 3,992.
        std::vector<double> block(4001);
        for (bool more = true; more;) {
            more = false;
            for (int k = 0; k < kSignals; ++k) {
                const std::size_t n = streams[std::size_t(k)]->read(block.data(), block.size());
                got[std::size_t(k)].insert(got[std::size_t(k)].end(), block.begin(),
                                           block.begin() + std::ptrdiff_t(n));
                // Goes on while a stream still fills its block. The channels are equally long, so
                // one round ends them all.
                more = more || n == block.size();
            }
        }
        for (int k = 0; k < kSignals; ++k) {
            const auto& g = got[std::size_t(k)];
            ASSERT_EQ(g.size(), std::size_t(kFrames)) << k;
            EXPECT_TRUE(streams[std::size_t(k)]->endStatus().ok())
                << streams[std::size_t(k)]->endStatus().error().reason;
            for (std::size_t i = 0; i < g.size(); ++i) {
                // The header's scale applied to the known sample: baseline subtracted, then
                // divided by the gain. For the first signal a stored 0 reads as 6 / gain.
                ASSERT_DOUBLE_EQ(g[i], (truth[std::size_t(k)][i] - (k - 6)) / gain)
                    << "signal " << k + 1 << " sample " << i;
            }
        }
    }
}

TEST(WfdbWritten, InvalidSamplesAreNaN)
{
    // The lowest number a format can store marks a sample without a value. For 32 bits it is
    // written as a subtraction, because 2147483648 does not fit an int.
    const std::pair<int, int> formats[] = {{80, -128},
                                           {16, -32768},
                                           {61, -32768},
                                           {160, -32768},
                                           {212, -2048},
                                           {24, -8388608},
                                           {32, int(-2147483647 - 1)}};
    for (const auto& [format, invalid] : formats) {
        SCOPED_TRACE("format " + std::to_string(format));
        TempDir t;
        std::string data;
        // The last value is one above the marker and has to come back as a number, so treating a
        // range of low values as missing would fail.
        put(data, format, {5, invalid, -5, invalid + 1});
        t.write("n.dat", data);
        // With a gain of 1 and a baseline of 0 the values read equal the stored integers.
        auto r = openOk(t.write("n.hea", "n 1 100 4\nn.dat " + std::to_string(format) + " 1\n"));
        ASSERT_TRUE(r);
        const auto v = readChannels(*r);
        ASSERT_EQ(v.size(), 1u);
        ASSERT_EQ(v[0].size(), 4u);
        EXPECT_EQ(v[0][0], 5);
        EXPECT_TRUE(std::isnan(v[0][1]));
        EXPECT_EQ(v[0][2], -5);
        EXPECT_EQ(v[0][3], invalid + 1);
    }
}

// A FLAC file of `channels` interleaved channels, written with libFLAC.
void writeFlac(const std::string& path, int channels, int bits, const std::vector<int>& samples)
{
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    ASSERT_TRUE(e);
    // The stream's properties have to be set before the encoder is initialised; libFLAC refuses
    // them later.
    FLAC__stream_encoder_set_channels(e, unsigned(channels));
    FLAC__stream_encoder_set_bits_per_sample(e, unsigned(bits));
    FLAC__stream_encoder_set_sample_rate(e, 360);
    ASSERT_EQ(FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    const std::vector<FLAC__int32> data(samples.begin(), samples.end());
    // The count is samples per channel, not values in the array, hence the division by the
    // channels.
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(
        e, data.data(), unsigned(samples.size()) / unsigned(channels)));
    // Encodes the samples still waiting and completes the file; deleting the encoder comes after
    // it.
    ASSERT_TRUE(FLAC__stream_encoder_finish(e));
    FLAC__stream_encoder_delete(e);
}

TEST(WfdbWritten, FlacSignalsAreTheFileChannels)
{
    const struct {
        int format, bits, samplesPerFrame;
    } cases[] = {{508, 8, 1}, {516, 16, 1}, {524, 24, 1}, {516, 16, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + "x" +
                     std::to_string(c.samplesPerFrame));
        TempDir t;
        // Three signals, 10,000 frames (several FLAC blocks); signal k's sample i is
        // (i % 100 - 50) * (k + 1), signal 3's sample 7 invalid.
        constexpr int kFrames = 10000;
        // Scales the values to the width. The largest size is 50 x 3 x peak / 2: 75 for 8 bits,
        // 7,500 for 16 and 750,000 for 24, each within its range.
        const int peak = c.bits == 8 ? 1 : c.bits == 16 ? 100 : 10000;
        // Samples per signal. With 2 per frame, a signal takes 20,000 samples in a row from its
        // FLAC channel.
        const int n = kFrames * c.samplesPerFrame;
        // The lowest value of the width, such as -128 for 8 bits.
        const int invalid = -(1 << (c.bits - 1));
        std::vector<std::vector<int>> truth(3);
        std::vector<int> interleaved;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const int v = k == 2 && i == 7 ? invalid : (i % 100 - 50) * (k + 1) * peak / 2;
                truth[std::size_t(k)].push_back(v);
                interleaved.push_back(v);
            }
        writeFlac((t.path / "f.dat").string(), 3, c.bits, interleaved);
        std::string header = "f 3 360 " + std::to_string(kFrames) + "\n";
        for (int k = 0; k < 3; ++k) {
            // The marker for a missing sample is left out of the checksum, so the header's sum is
            // made from the valid samples only. readChannels would otherwise report a mismatch at
            // the end of signal 3.
            std::vector<int> valid;
            for (const int v : truth[std::size_t(k)])
                if (v != invalid)
                    valid.push_back(v);
            header += "f.dat " + std::to_string(c.format) + "x" +
                      std::to_string(c.samplesPerFrame) + " 10 16 0 0 " +
                      std::to_string(checksumOf(valid)) + " 0 S" + std::to_string(k + 1) + "\n";
        }
        auto r = openOk(t.write("f.hea", header));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->format(), "WFDB (format " + std::to_string(c.format) + ")");
        const auto v = readChannels(*r);
        ASSERT_EQ(v.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_EQ(v[k].size(), std::size_t(n));
            for (std::size_t i = 0; i < v[k].size(); ++i) {
                if (truth[k][i] == invalid)
                    ASSERT_TRUE(std::isnan(v[k][i]));
                else
                    ASSERT_EQ(v[k][i], truth[k][i] / 10.0) << k << " " << i;
            }
        }
        // A header that does not fit the file: fewer signals, more samples.
        for (const char* bad : {"f 2 360 10\nf.dat 516 10\nf.dat 516 10\n",
                                "f 3 360 99999999\nf.dat 516\nf.dat 516\nf.dat 516\n"}) {
            // Overwrites the header and keeps the FLAC file. The mismatch has to be found at
            // opening, with the data file named, and not halfway through a channel.
            const auto refused = openWfdbRecord(t.write("f.hea", bad));
            ASSERT_FALSE(refused.ok());
            EXPECT_NE(refused.error().reason.find("f.dat"), std::string::npos)
                << refused.error().reason;
        }
    }
}

TEST(WfdbWritten, SkewNullSignalAndUnknownLength)
{
    TempDir t;
    std::string data;
    put(data, 16, {1, 10, 2, 20, 3, 30, 4, 40});
    t.write("s.dat", data);
    // Signal 2 is two frames late: its sample 0 is stored in frame 2. No sample count:
    // the file's 4 frames. Signal 3 stores nothing.
    auto r = openOk(t.write("s.hea", "s 3 100\ns.dat 16 1\ns.dat 16:2 1\n~ 0 1\n"));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->seconds(), 0.04);
    const auto v = readChannels(*r);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], (std::vector<double>{1, 2, 3, 4}));
    ASSERT_EQ(v[1].size(), 4u);
    // Signal 2 is stored as 10, 20, 30, 40. A skew of 2 makes its first sample the 30, and the two
    // frames past the end of the file are NaN, so the signal keeps its 4 samples.
    EXPECT_EQ(v[1][0], 30);
    EXPECT_EQ(v[1][1], 40);
    EXPECT_TRUE(std::isnan(v[1][2]) && std::isnan(v[1][3]));
    // A signal that stores nothing still has the record's length, filled with NaN.
    ASSERT_EQ(v[2].size(), 4u);
    EXPECT_TRUE(std::isnan(v[2][0]));
}

TEST(WfdbWritten, VariableLayoutMapsSignalsByDescription)
{
    TempDir t;
    // The layout: I, II in mV. Segment a: II then I at gains of its own; a gap; segment
    // b with II only.
    t.write("v_0.hea", "v_0 2 100 0\n~ 0 100/mV 12 0 0 0 0 I\n~ 0 100/mV 12 0 0 0 0 II\n");
    std::string a, b;
    put(a, 16, {20, 1, 40, 2});
    put(b, 16, {7, 9});
    t.write("a.dat", a);
    t.write("b.dat", b);
    t.write("a.hea", "a 2 100 2\na.dat 16 10 12 0 0 60 0 II\na.dat 16 1 12 0 0 3 0 I\n");
    t.write("b.hea", "b 1 100 2\nb.dat 16 1(5) 12 0 0 16 0 II\n");
    // Four segments, the layout included with its length of 0. The others add up to 2 + 3 + 2 = 7
    // samples.
    auto r = openOk(t.write("v.hea", "v/4 2 100 7\nv_0 0\na 2\n~ 3\nb 2\n"));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->seconds(), 0.07);
    ASSERT_EQ(r->channels().size(), 2u);
    // The order follows the layout, although segment a stores II first.
    EXPECT_EQ(r->channels()[1].label, "II");
    const auto v = readChannels(*r);
    ASSERT_EQ(v.size(), 2u);
    ASSERT_EQ(v[0].size(), 7u);
    ASSERT_EQ(v[1].size(), 7u);
    EXPECT_EQ(v[0][0], 1);
    EXPECT_EQ(v[0][1], 2);
    // Segment a's own gain of 10 applies, not the layout's 100: 20 / 10 = 2 and 40 / 10 = 4.
    EXPECT_EQ(v[1][0], 2);
    EXPECT_EQ(v[1][1], 4);
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(std::isnan(v[0][std::size_t(i)]) && std::isnan(v[1][std::size_t(i)]));
    EXPECT_TRUE(std::isnan(v[0][5]) && std::isnan(v[0][6])); // I is not in b
    // Segment b has a gain of 1 and a baseline of 5: 7 - 5 = 2 and 9 - 5 = 4.
    EXPECT_EQ(v[1][5], 2);
    EXPECT_EQ(v[1][6], 4);
}

// The repro records: each reads, checksums match, and a record of several signals gives
// the same samples as its one-signal truth.
TEST(WfdbRepro, DamagedOnceNowReadRight)
{
    const fs::path dir = sharedData("repro");
    if (dir.empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    // Returns no channels when the record does not open, so the size checks below stop the test
    // before anything is indexed.
    auto channelsOf = [&dir](const std::string& header) {
        auto r = openOk((dir / header).string());
        return r ? readChannels(*r) : std::vector<std::vector<double>>{};
    };
    for (const char* f :
         {"wfdb-format80-160-checksum/f80.hea", "wfdb-format80-160-checksum/f160.hea"}) {
        const auto v = channelsOf(f);
        ASSERT_EQ(v.size(), 1u) << f;
        EXPECT_EQ(v[0].size(), 3601u) << f;
    }
    struct Case {
        std::string truth, record;
        double within; // half the coarser step
    } cases[] = {
        {"wfdb-format16-2channel-misread/h1_3600.hea", "wfdb-format16-2channel-misread/h2_3600.hea",
         0},
        {"wfdb-multichannel-format16-overread/e1.hea", "wfdb-multichannel-format16-overread/e8.hea",
         0},
        {"wfdb-multichannel-format16-overread/e1.hea",
         "wfdb-multichannel-format16-overread/e8n.hea", 0},
    };
    // Copied to a vector so that the records sharing f16.hea as their truth can be added from a
    // list of names.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* m :
         {"m16_2", "m16_3", "m160_2", "m212_3", "m212_4", "m24_2", "m32_2", "m61_2", "m80_2"})
        all.push_back({"wfdb-multisignal-formats/f16.hea",
                       std::string("wfdb-multisignal-formats/") + m + ".hea",
                       std::string(m) == "m80_2" ? 0.01 : 0});
    for (const Case& c : all) {
        SCOPED_TRACE(c.record);
        const auto truth = channelsOf(c.truth);
        const auto got = channelsOf(c.record);
        ASSERT_EQ(truth.size(), 1u);
        // A record of one signal would not test how samples are shared out between signals.
        ASSERT_GE(got.size(), 2u);
        // e8's other signals are flat; every other record has the ECG in each signal.
        const std::size_t compared = c.record.find("/e8") != std::string::npos ? 1 : got.size();
        for (std::size_t k = 0; k < compared; ++k) {
            ASSERT_EQ(got[k].size(), truth[0].size()) << k;
            for (std::size_t i = 0; i < got[k].size(); ++i)
                ASSERT_NEAR(got[k][i], truth[0][i], c.within + 1e-12) << k << " sample " << i;
        }
    }
    auto x = openOk((dir / "wfdb-no-description-label-garbage/x.hea").string());
    ASSERT_TRUE(x);
    ASSERT_EQ(x->channels().size(), 2u);
    // A signal without a description gets an empty label.
    for (const ChannelInfo& c : x->channels())
        EXPECT_EQ(c.label, "");
    EXPECT_EQ(readChannels(*x).size(), 2u);
}

TEST(WfdbErrors, RefusedNamingTheFileAndTheReason)
{
    struct Case {
        std::string name, header, data;
        // Pieces that must all occur in the reason. The header's quoted path is checked for each
        // case besides these.
        std::vector<std::string> says;
        // Has a default, so the cases about headers and data can leave it out.
        std::string annotations = {};
    } cases[] = {
        {"bad format", "r 1 360 2\nr.dat 999 200 12 0 0 0 0 I\n", "", {"line 2", "'999'"}},
        {"bad gain", "r 1 360 2\nr.dat 16 2x0 12\n", "", {"line 2", "gain '2x0'"}},
        {"too many signals", "r 5000 360 2\n", "", {"line 1", "5000 signals"}},
        {"signal lines missing", "r 2 360 2\nr.dat 16\n", "", {"describes 1 of its 2"}},
        {"no signal count", "# x\nr\n", "", {"line 2", "no number of signals"}},
        {"bad samples", "r 1 360 -5\nr.dat 16\n", "", {"samples '-5'"}},
        {"missing data file", "r 1 360 2\nnone.dat 16\n", "", {"none.dat", "not there"}},
        {"short data file",
         "r 1 360 10\nr.dat 16\n",
         std::string(10, '\0'),
         {"r.dat", "holds 10 bytes", "10 samples need 20"}},
        {"huge sample count over a short file",
         "r 1 360 999999999999\nr.dat 16\n",
         std::string(20, '\0'),
         {"holds 20 bytes", "999,999,999,999 samples need 1,999,999,999,998"}},
        {"not a flac file", "r 1 360 2\nr.dat 516\n", "xxxx", {"r.dat", "no FLAC file"}},
        {"not text", std::string("r 1 360 2\nr.dat 16\x01\n"), "", {"line 2", "control"}},
        {"damaged annotations",
         "r 1 360 2\nr.dat 16\n",
         std::string(4, '\0'),
         {"r.atr", "cut short"},
         std::string("\x09\x04\x05\xfc"
                     "ab",
                     6)},
        {"annotations cut in a word",
         "r 1 360 2\nr.dat 16\n",
         std::string(4, '\0'),
         {"r.atr", "cut short"},
         std::string("\x09\x04\x05", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        // No data means no file at all, not an empty one.
        if (!c.data.empty())
            t.write("r.dat", c.data);
        // These cases come with 4 bytes of data, enough for 2 samples of format 16, so the
        // annotations are the only thing left to refuse.
        if (!c.annotations.empty())
            t.write("r.atr", c.annotations);
        const std::string path = t.write("r.hea", c.header);
        // Opened directly, because openOk would count the expected error as a test failure.
        const auto r = openWfdbRecord(path);
        ASSERT_FALSE(r.ok());
        const std::string& why = r.error().reason;
        EXPECT_NE(why.find("'" + path + "'"), std::string::npos) << why;
        for (const std::string& s : c.says)
            EXPECT_NE(why.find(s), std::string::npos) << why;
    }
}

TEST(WfdbErrors, AChecksumThatDoesNotMatchEndsTheChannelInError)
{
    TempDir t;
    std::string data;
    // The samples sum to 6, while the header below claims 1234.
    put(data, 212, {1, 2, 3});
    t.write("c.dat", data);
    auto r = openOk(t.write("c.hea", "c 1 100 3\nc.dat 212 200 12 0 1 1234 0 ECG I\n"));
    ASSERT_TRUE(r);
    auto s = r->openChannel(1);
    ASSERT_TRUE(s.ok());
    // The samples are all delivered in spite of the wrong checksum. A caller that does not ask for
    // the end status would not notice.
    EXPECT_EQ(readAll(**s).size(), 3u);
    const Status end = (*s)->endStatus();
    ASSERT_FALSE(end.ok());
    for (const std::string& part : {std::string("c.hea"), std::string("signal 1 (ECG I)"),
                                    std::string("sum to 6"), std::string("1234")})
        EXPECT_NE(end.error().reason.find(part), std::string::npos) << end.error().reason;
    // Asking for a channel the record does not have gives an error result.
    EXPECT_FALSE(r->openChannel(2).ok());
}

// A data file's samples are the same however a caller asks for them: in reads of less than
// a 212 pair, of a few, or of more than a block of the file; its odd last sample (stored in
// two bytes) comes last, and a file cut short fails at the same sample with the same reason.
TEST(WfdbSamples, TheSameSamplesWhateverTheReadsSize)
{
    std::vector<int> samples;
    for (int i = 0; i < 100001; ++i) // odd, and more than one 64 KiB block
        samples.push_back((i * 37) % 4000 - 2000);
    std::string data;
    put(data, 212, samples);
    TempDir t;
    const std::string whole = t.write("w.dat", data);
    // The whole file has 50,000 pairs of 3 bytes and 2 bytes for the last sample, 150,002 in all.
    // Cut to 149,002 it holds 49,667 pairs and a stray byte, so 99,334 samples, 667 fewer.
    const std::string cut = t.write("c.dat", data.substr(0, data.size() - 1000));
    for (const auto& [path, expected] :
         {std::pair(whole, samples.size()), std::pair(cut, samples.size() - 667)}) {
        std::string failure;
        for (const std::size_t block : {std::size_t(1), std::size_t(3), std::size_t(16384)}) {
            SCOPED_TRACE(path + ", reads of " + std::to_string(block));
            // Opened again for each block size, so that reading starts at the first sample, and
            // told the full count even for the cut file.
            auto file = SampleFile::open(path, 212, 0, std::int64_t(samples.size()));
            ASSERT_TRUE(file.ok());
            std::vector<std::int64_t> got, part(block);
            while (const std::size_t n = (*file)->read(part.data(), part.size()))
                got.insert(got.end(), part.begin(), part.begin() + std::ptrdiff_t(n));
            ASSERT_EQ(got.size(), expected);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], samples[i]) << "sample " << i;
            // Reads of one sample come first and set the reason that the larger reads have to
            // match, so 1 has to stay at the head of the list.
            if (block == 1)
                failure = (*file)->failure();
            EXPECT_EQ((*file)->failure(), failure);
        }
        // The whole file has to end without a reason and the cut one with one.
        EXPECT_EQ(failure.empty(), path == whole) << failure;
    }
}

} // namespace
