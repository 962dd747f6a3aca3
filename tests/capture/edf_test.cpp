// EDF, EDF+, BDF and BDF+ records: the shared fixtures against WFDB's values, which files
// are taken for EDF, annotations (beats among them, a day of them, and their bound), the
// discontinuous EDF+D files libedf refuses, and the errors a user meets.

#include "capture/edf/edfannotations.h"
#include "capture/edf/edflayout.h"
#include "capture/edf/edfrecord.h"
#include "capture/recording/edffile.h"
#include "capture/records/recordreader.h"
#include "edffiles.h"
#include "shareddata.h"
#include "soundfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace {

using namespace capture;

// Gathers blocks until a read gives 0, appending only the `got` values because the last block is
// usually short. The default of 997 makes reads end inside data records: with 200 samples a
// record, the first block takes 4 records and 197 samples of the fifth.
std::vector<double> readAll(ChannelStream& stream, std::size_t block = 997)
{
    std::vector<double> out, part(block);
    while (const std::size_t got = stream.read(part.data(), part.size()))
        out.insert(out.end(), part.begin(), part.begin() + std::ptrdiff_t(got));
    return out;
}

// `number` counts from 1, as openChannel does. The checks are EXPECT because gtest's ASSERT macros
// return without a value and so cannot stand in a function that returns one; a channel that does
// not open gives an empty vector, which the callers' size checks then catch.
std::vector<double> channelValues(Record& record, int number)
{
    auto stream = record.openChannel(number);
    EXPECT_TRUE(stream) << stream.error().reason;
    if (!stream)
        return {};
    auto values = readAll(**stream);
    // Asked only once readAll has met a read of 0, which by itself does not tell a proper end from
    // a stream that had to stop.
    EXPECT_TRUE((*stream)->endStatus());
    return values;
}

// The counterpart of readAll for the 16-bit samples a RecordReader delivers, after the record's
// own rate and unit have been converted.
std::vector<std::int16_t> readToEnd(SampleReader& reader)
{
    std::vector<std::int16_t> out, block(7919);
    while (const std::size_t got = reader.read(block.data(), block.size()))
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
    return out;
}

// The columns of a CSV of rdsamp's, after its two heading lines.
std::vector<std::vector<double>> csvColumns(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<std::vector<double>> columns;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string field;
        for (std::size_t i = 0; std::getline(row, field, ','); ++i) {
            // The first row creates the columns as its fields are met, and later rows append to
            // them. std::stod throws on a field that does not start with a number, so a malformed
            // CSV ends the test instead of shifting values.
            if (columns.size() <= i)
                columns.emplace_back();
            columns[i].push_back(std::stod(field));
        }
    }
    return columns;
}

// A file that cannot be opened gives an empty string, which the tests below take as the sign that
// the shared data is absent and skip.
std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // caller can open the file straight away.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The shared EDF and BDF of fmt212 give WFDB's values within half a quantisation step.
TEST(EdfFixtures, EdfAndBdfOfRecord100GiveWfdbsValues)
{
    const auto truth = sharedData("ecg/formats/fmt212.csv");
    if (truth.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    const auto want = csvColumns(truth);
    // Column 0 is not compared; columns 1 and 2 hold the two signals, so a channel's number is
    // also the index of its column.
    ASSERT_EQ(want.size(), 3u);
    for (const char* name : {"edf100.edf", "bdf100.bdf"}) {
        SCOPED_TRACE(name);
        const auto path = sharedData(std::string("ecg/formats/") + name);
        EXPECT_TRUE(looksLikeEdf(path.string()));
        auto record = openEdfRecord(path.string());
        ASSERT_TRUE(record) << record.error().reason;
        EXPECT_EQ((*record)->format(), std::string(name).starts_with("edf") ? "EDF" : "BDF");
        ASSERT_EQ((*record)->channels().size(), 2u);
        EXPECT_DOUBLE_EQ((*record)->seconds(), 10.0);
        for (int c = 1; c <= 2; ++c) {
            const ChannelInfo& info = (*record)->channels()[std::size_t(c - 1)];
            EXPECT_EQ(info.rate, 360);
            EXPECT_EQ(info.unit, "mV");
            EXPECT_DOUBLE_EQ(info.toVolts, 1e-3);
            // BDF's digital values are fmt212's x256.
            EXPECT_NEAR(info.step, std::string(name).starts_with("edf") ? 0.005 : 0.005 / 256,
                        1e-12);
            // Half a step is 0.0025 mV for the EDF file but only about 0.00001 mV for the BDF one,
            // so one tolerance for both would either fail the first or let the second drift by
            // many counts.
            const auto values = channelValues(**record, c);
            ASSERT_EQ(values.size(), want[std::size_t(c)].size());
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR(values[i], want[std::size_t(c)][i], info.step / 2) << i;
        }
    }
}

TEST(EdfFixtures, AnEdfPlusFileWithANumericPatientCodeReadsWithItsSixteenChannels)
{
    const auto path = sharedData("repro/valid-edf-numeric-patient-16ch.edf");
    if (path.empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    ASSERT_TRUE(looksLikeEdf(path.string()));
    auto record = openEdfRecord(path.string());
    ASSERT_TRUE(record) << record.error().reason;
    EXPECT_EQ((*record)->format(), "EDF+");
    ASSERT_EQ((*record)->channels().size(), 16u);
    // Channels may differ in rate, so each expected length comes from the channel's own rate times
    // the record's duration, rounded because the product is a floating-point number.
    for (const ChannelInfo& c : (*record)->channels())
        EXPECT_EQ(channelValues(**record, c.number).size(),
                  std::size_t(std::llround(c.rate * (*record)->seconds())))
            << c.number;
}

TEST(EdfDetection, ByTheVersionAndAHeaderLengthThatFitsTheSignals)
{
    TempFolder dir;
    const std::string edf100 = bytesOf(sharedData("ecg/formats/edf100.edf"));
    if (edf100.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    std::string wrongLength = edf100;
    // Bytes 184 to 191 hold the header's length: 256 bytes for the file and 256 for each signal.
    // Two signals need 768, while 512 would fit one. The replacement is also 8 characters wide, so
    // everything after it stays in place.
    wrongLength.replace(184, 8, "512     ");
    // The padding brings the text to 327 bytes, more than the 256 of a main header, so it has to
    // be refused for what it says and not for being short.
    std::string text = "0 is where this note starts" + std::string(300, ' ');
    // In the rows with a comma operator the file is written first and its path is then the value,
    // so those files exist before the loop runs. "none.edf" is left unwritten, and the short
    // file's 200 bytes end inside the main header.
    const struct {
        std::string what;
        std::filesystem::path path;
        bool edf;
    } cases[] = {
        {"EDF", sharedData("ecg/formats/edf100.edf"), true},
        {"BDF", sharedData("ecg/formats/bdf100.bdf"), true},
        {"EDF+ with a numeric patient code", sharedData("repro/valid-edf-numeric-patient-16ch.edf"),
         true},
        {"text starting with 0", (writeBytes(dir.file("note.txt"), text), dir.file("note.txt")),
         false},
        {"a header length for another number of signals",
         (writeBytes(dir.file("len.edf"), wrongLength), dir.file("len.edf")), false},
        {"a WFDB header", sharedData("ecg/formats/fmt212.hea"), false},
        {"a short file",
         (writeBytes(dir.file("short.edf"), edf100.substr(0, 200)), dir.file("short.edf")), false},
        {"no file", dir.file("none.edf"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeEdf(c.path.string()), c.edf) << c.what;
}

// The annotations that name a beat are the beats; every annotation is kept, in order.
TEST(EdfAnnotations, EdfPlusAndBdfPlusGiveTheirAnnotationsAndTheBeatsAmongThem)
{
    for (const bool bdf : {false, true}) {
        SCOPED_TRACE(bdf ? "BDF+" : "EDF+");
        TempFolder dir;
        const auto path = dir.file(bdf ? "r.bdf" : "r.edf");
        // The signal lasts 10 s, so all the onsets fall within it. "N", "V" and "beat 72/min" are
        // to count as beats; "no-beat" and "Beatrice" are near misses that a plain search for the
        // word, ignoring case, would let in.
        ASSERT_TRUE(writeEdf(path, {{"ECG", "mV", 100, -10, 10, std::vector<double>(1000, 0.0)}},
                             {{1.0, "N"},
                              {1.5, "Lights off"},
                              {2.25, "beat 72/min"},
                              {3.0, "no-beat"},
                              {3.5, "Beatrice"},
                              {4.0, "V"}},
                             bdf));
        auto record = openEdfRecord(path.string());
        ASSERT_TRUE(record) << record.error().reason;
        EXPECT_EQ((*record)->format(), bdf ? "BDF+" : "EDF+");
        EXPECT_EQ((*record)->referenceBeats(), (std::vector<double>{1.0, 2.25, 4.0}));
        EXPECT_EQ((*record)->beatsSource(),
                  std::string("the annotations of '") + path.string() + "'");
        std::vector<std::string> texts;
        for (const RecordAnnotation& a : (*record)->annotations())
            texts.push_back(a.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"N", "Lights off", "beat 72/min", "no-beat",
                                                   "Beatrice", "V"}));
        EXPECT_DOUBLE_EQ((*record)->annotations()[1].onset, 1.5);
        EXPECT_TRUE((*record)->notices().empty());
    }
}

// An EDF+ file written byte by byte, data records of 1 s: one signal of `rate` samples a
// second, all 4112 counts, and an annotation signal of `annotationBytes` a record whose
// TALs `tals` gives for each record.
std::string edfPlusBytes(int records, int annotationBytes,
                         const std::function<std::string(int record)>& tals,
                         const char* kind = "EDF+C", int rate = 1)
{
    // resize pads a short value with spaces and would cut a long one, so each field keeps its
    // exact width and the fields after it their offsets.
    auto field = [](std::string s, std::size_t width) {
        s.resize(width, ' ');
        return s;
    };
    std::string h = field("0", 8) + field("X X X X", 80) +
                    field("Startdate 01-JAN-2020 X X X", 80) + "01.01.2000.00.00" +
                    field("768", 8) + field(kind, 44) + field(std::to_string(records), 8) +
                    field("1", 8) + field("2", 4);
    // EDF stores the signal headers field by field: both labels, then both transducers, then both
    // units and so on. In each pair below, the ECG signal comes first and the annotation signal
    // second.
    h += field("ECG", 16) + field("EDF Annotations", 16);
    h += field("", 80) + field("", 80);
    h += field("mV", 8) + field("", 8);
    h += field("-10", 8) + field("-1", 8);
    h += field("10", 8) + field("1", 8);
    h += field("-32768", 8) + field("-32768", 8);
    h += field("32767", 8) + field("32767", 8);
    h += field("", 80) + field("", 80);
    // The header counts 2-byte samples, so the annotation signal's size is halved here and
    // `annotationBytes` must be even: 64 bytes are declared as 32 samples.
    h += field(std::to_string(rate), 8) + field(std::to_string(annotationBytes / 2), 8);
    h += field("", 32) + field("", 32);
    for (int r = 0; r < records; ++r) {
        // Both bytes of a sample are 0x10, which makes 0x1010, or 4112, in either byte order.
        for (int i = 0; i < rate; ++i)
            h += std::string("\x10\x10", 2);
        std::string a = tals(r);
        // Pads the annotations with zero bytes to the size the header declares. Longer text would
        // be cut without notice, so callers must allow enough bytes for a record.
        a.resize(std::size_t(annotationBytes), '\0');
        h += a;
    }
    return h;
}

// The annotation that opens each data record and gives its start: a signed onset, then an empty
// text between two 0x14 bytes. The closing zero byte is added by hand because building a string
// from `text` stops at the terminator.
std::string timekeeping(double onset)
{
    char text[32];
    std::snprintf(text, sizeof text, "+%g\x14\x14", onset);
    return std::string(text) + '\0';
}

// A day of beats reads whole; the bound keeps the first and says so.
TEST(EdfAnnotations, ADayOfBeatsReadsAndTheBoundCutsTheRest)
{
    TempFolder dir;
    const auto path = dir.file("day.edf");
    constexpr int records = 100, perRecord = 1300; // 130,000 beats
    // Allows 16 bytes a beat and 16 for the time-keeping annotation. The longest beat, such as
    // "+99.9992" with its two separators, the N and the zero byte, takes 12, so nothing is cut by
    // the padding.
    writeBytes(path, edfPlusBytes(records, 16 * perRecord + 16, [](int r) {
                   std::string t = timekeeping(r);
                   for (int k = 0; k < perRecord; ++k) {
                       char beat[32];
                       std::snprintf(beat, sizeof beat, "+%.4f\x14N\x14", r + k / 1300.0);
                       t += std::string(beat) + '\0';
                   }
                   return t;
               }));
    auto record = openEdfRecord(path.string());
    ASSERT_TRUE(record) << record.error().reason;
    const auto beats = (*record)->referenceBeats();
    ASSERT_EQ(beats.size(), std::size_t(records * perRecord));
    // Index 1301 is the second beat of the second record, which shows that the order carries on
    // across records. Onsets are written with four decimals, 1.0008 for 1.00077, hence the
    // tolerance.
    EXPECT_NEAR(beats[1301], 1 + 1 / 1300.0, 1e-4);
    EXPECT_TRUE((*record)->notices().empty());

    // Goes below openEdfRecord to the layout and annotation functions, since readEdfAnnotations
    // takes the bound as an argument and a small one can be tried on the same file.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto layout = readEdfLayout(fd);
    ASSERT_TRUE(layout) << layout.error().reason;
    // The first data record alone holds 1,300 beats, so a bound of 1,000 is reached inside a
    // record and not at its edge.
    auto cut = readEdfAnnotations(fd, *layout, 1000);
    ::close(fd);
    ASSERT_TRUE(cut) << cut.error().reason;
    EXPECT_TRUE(cut->cut);
    EXPECT_EQ(cut->annotations.size(), 1000u);
}

// EDF+D: each data record where its time-keeping annotation puts it, the gaps silent.
TEST(EdfDiscontinuous, AGapIsSilenceOfItsLengthAndIsSaidOnce)
{
    TempFolder dir;
    // Records last 1 s, so they cover 0 to 1, 1 to 2, 4.5 to 5.5 and 6.5 to 7.5. The whole is 7.5
    // s: 4 s of data and 3.5 s of gaps.
    const std::vector<double> onsets = {0, 1, 4.5, 6.5}; // gaps of 2.5 s and 1 s
    const auto path = dir.file("d.edf");
    writeBytes(path, edfPlusBytes(
                         4, 64,
                         [&](int r) {
                             // The beat follows the time-keeping annotation of the last record.
                             // Its onset counts from the start of the file, gaps included, so it
                             // must come back as 6.7 and not be moved by the record's own start.
                             return timekeeping(onsets[std::size_t(r)]) +
                                    (r == 3 ? std::string("+6.7\x14N\x14", 7) + '\0' : "");
                         },
                         "EDF+D", 200));
    auto record = openEdfRecord(path.string());
    ASSERT_TRUE(record) << record.error().reason;
    EXPECT_EQ((*record)->format(), "EDF+D");
    EXPECT_DOUBLE_EQ((*record)->seconds(), 7.5);
    EXPECT_EQ((*record)->notices(),
              std::vector<std::string>{"'" + path.string() +
                                       "' is discontinuous (EDF+D): 2 gaps, 3.5 s in all, read "
                                       "as silence"});
    EXPECT_EQ((*record)->referenceBeats(), std::vector<double>{6.7});
    const auto values = channelValues(**record, 1);
    // The header's scaling from counts to millivolts: 36,880 steps above the minimum, each
    // 20/65,535 mV, give about 1.255 mV. As this is not zero, data and silence cannot be mistaken
    // for each other.
    const double level = -10 + (4112.0 + 32768) * 20 / 65535;
    // At 200 samples a second: 400 of data, a gap of 500 to 900, data to 1,100, a gap of 200 to
    // 1,300 and data to 1,500. Each resize fills only the elements it adds.
    std::vector<double> want(400, level);
    want.resize(900, 0.0);
    want.resize(1100, level);
    want.resize(1300, 0.0);
    want.resize(1500, level);
    ASSERT_EQ(values.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(values[i], want[i], 1e-9) << i;

    // The same file through the sound card's reader: 7.5 s, the notice said.
    std::vector<std::string> said;
    // The reader takes over the record, so every check on `record` itself has to come before this
    // call.
    auto reader = RecordReader::open(std::move(record).value(), "",
                                     [&](const std::string& text) { said.push_back(text); });
    ASSERT_TRUE(reader) << reader.error().reason;
    EXPECT_EQ(readToEnd(**reader).size(), std::size_t(7.5 * 44100));
    // Counts only the notices about the gaps, so other notices may come as well, but this one must
    // be said exactly once.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& text) {
                                return text.find("is discontinuous (EDF+D)") != std::string::npos;
                            }),
              1)
        << testing::PrintToString(said);
}

TEST(EdfDiscontinuous, RecordsOutOfOrderOrWithoutOnsetAreRefused)
{
    // Records last 1 s. In the first case record 2 runs from 2 to 3 s and record 3 claims 2.5 s;
    // in the second, record 2 opens with a text where the signed onset belongs. Messages number
    // the records from 1.
    const struct {
        std::string what;
        std::vector<std::string> tals;
        std::string why;
    } cases[] = {
        {"overlapping",
         {timekeeping(0), timekeeping(2), timekeeping(2.5)},
         "its data record 3 starts before the one before it ends."},
        {"no onset",
         {timekeeping(0), std::string("N\x14\x14", 3), timekeeping(3)},
         "its data record 2 gives no onset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto path = dir.file("d.edf");
        writeBytes(path, edfPlusBytes(
                             3, 32, [&](int r) { return c.tals[std::size_t(r)]; }, "EDF+D"));
        auto record = openEdfRecord(path.string());
        ASSERT_FALSE(record);
        // Searches for parts of the message, the path and the reason, so the wording around them
        // can change without breaking the test.
        EXPECT_NE(record.error().reason.find(path.string()), std::string::npos);
        EXPECT_NE(record.error().reason.find(c.why), std::string::npos) << record.error().reason;
    }
}

// Two streams of one channel each keep their own place (libedf keeps one per handle).
TEST(EdfStreams, TwoStreamsOfAChannelDoNotMoveEachOther)
{
    TempFolder dir;
    const auto path = dir.file("r.edf");
    std::vector<double> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(std::sin(i * 0.01) * 5);
    ASSERT_TRUE(writeEdf(path, {{"ECG", "mV", 250, -10, 10, ramp}}));
    auto record = openEdfRecord(path.string());
    ASSERT_TRUE(record) << record.error().reason;
    auto a = (*record)->openChannel(1);
    auto b = (*record)->openChannel(1);
    ASSERT_TRUE(a && b);
    std::vector<double> first(1000), second(1000);
    // The reads alternate, 300 from one stream and then 700 from the other. With a shared position
    // the second stream would start at sample 300 and the two vectors would differ.
    ASSERT_EQ((*a)->read(first.data(), 300), 300u);
    ASSERT_EQ((*b)->read(second.data(), 700), 700u);
    ASSERT_EQ((*a)->read(first.data() + 300, 1000), 700u);
    ASSERT_EQ((*b)->read(second.data() + 700, 1000), 300u);
    EXPECT_EQ(first, second);
    // Allows one whole quantisation step, 20 mV over 65,535 counts or about 0.0003 mV, because the
    // values were rounded to counts when written.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(first[i], ramp[i], 20.0 / 65535) << i;
    EXPECT_EQ((*a)->read(first.data(), 10), 0u);
    // Channels are numbered from 1 and this file has a single one, so 2 is the first number that
    // must be refused.
    EXPECT_FALSE((*record)->openChannel(2));
}

TEST(EdfErrors, EachNamesTheFileAndTheReason)
{
    TempFolder dir;
    const std::string edf100 = bytesOf(sharedData("ecg/formats/edf100.edf"));
    if (edf100.empty())
        GTEST_SKIP() << "shared/ecg/formats is not beside the source tree";
    // Losing 10 bytes at the end leaves the header intact but the last data record incomplete, so
    // this case tests the file's size against its header, while the text case fails on the header
    // itself.
    const struct {
        std::string what;
        std::string bytes; // empty: no file
        std::string why;
    } cases[] = {
        {"no file", "", "No such file or directory"},
        {"text", "0 is where this note starts" + std::string(300, ' '),
         "it is not an EDF or BDF file"},
        {"cut short", edf100.substr(0, edf100.size() - 10),
         "its EDF or BDF header does not match the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case has its own file name, as they share the folder: a file written by one case
        // must not be found by the "no file" case.
        const auto path = dir.file(c.what + ".edf");
        if (!c.bytes.empty())
            writeBytes(path, c.bytes);
        auto record = openEdfRecord(path.string());
        ASSERT_FALSE(record);
        EXPECT_NE(record.error().reason.find(path.string()), std::string::npos);
        EXPECT_NE(record.error().reason.find(c.why), std::string::npos) << record.error().reason;
    }
    // An empty name leaves the path of the folder itself, which exists but holds no bytes to read
    // as a header.
    auto folder = openEdfRecord(dir.file("").string());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().reason.find("not a regular file"), std::string::npos);
}

// The rule from physical units to samples: an EDF+ and a BDF+ file's ECG lead, among
// other channels, at 5 mV full scale.
double millivolts(double mv)
{
    // One millivolt is 6,553.6 sample units, so 5 mV would be 32,768, one more than the largest
    // 16-bit sample.
    return mv * 32768.0 / 5.0;
}

TEST(EdfRecords, EdfPlusAndBdfPlusGiveTheirEcgChannelAtFiveMillivoltsFullScale)
{
    for (const bool bdf : {false, true}) {
        SCOPED_TRACE(bdf ? "BDF+" : "EDF+");
        TempFolder dir;
        const int rate = bdf ? 512 : 500;
        // The respiration signal comes first and has another unit and rate, so a reader that
        // simply took channel 1 would fail the label check. Both signals cover the same 4 s.
        EdfSignal resp{"Resp", "Ohm", 25, 0, 100, std::vector<double>(4 * 25, 50.0)};
        EdfSignal ecg{"ECG II", "mV", rate, -10, 10, {}};
        for (int i = 0; i < 4 * rate; ++i)
            ecg.values.push_back(std::sin(2 * std::numbers::pi * 7 * i / rate));
        const auto path = dir.file(bdf ? "r.bdf" : "r.edf");
        ASSERT_TRUE(writeEdf(path, {resp, ecg}, {}, bdf));
        auto record = openEdfRecord(path.string());
        ASSERT_TRUE(record) << record.error().reason;
        auto reader = RecordReader::open(std::move(record).value(), "");
        ASSERT_TRUE(reader) << reader.error().reason;
        EXPECT_EQ((*reader)->channel().label, "ECG II");
        const auto out = readToEnd(**reader);
        EXPECT_EQ(out.size(), 4u * 44100);
        double worst = 0;
        // Leaves out the first 4 and the last 16 input samples. The limit on `worst` below, 60
        // units, is just under 1% of the tone's 1 mV amplitude.
        for (std::size_t k = 4; k + 16 < ecg.values.size(); ++k) {
            // The place of input sample k in the 44,100 Hz output. Only whole places are compared,
            // so no interpolation is needed in the test: at 500 Hz every 5th sample qualifies (5 x
            // 88.2 = 441), at 512 Hz every 128th (11,025).
            const double at = double(k) * 44100.0 / rate;
            if (at == std::floor(at) && std::size_t(at) < out.size())
                worst = std::max(worst, std::abs(out[std::size_t(at)] - millivolts(ecg.values[k])));
        }
        // A 16-bit EDF step of 20 mV / 65,535 is 2 sample units.
        EXPECT_LT(worst, 60);
        EXPECT_TRUE((*reader)->endStatus());
    }
}

// A recording made as EDF+ reads back with its own samples: the writer's physical unit
// and the reader's rule are one, so a level recorded at 10,000 is 10,000 again (a rule of
// 8000 counts a millivolt against 6,553.6 read it as 8,192), negative levels too.
TEST(EdfRecords, AnEdfRecordingReadsBackAtItsOwnLevels)
{
    TempFolder dir;
    const std::string path = dir.file("take.edf").string();
    RecordingInfo info;
    info.software = "heart-monitor test";
    auto file = createEdfFile(path, info);
    ASSERT_TRUE(file) << file.error().reason;
    std::vector<std::int16_t> samples(3 * 44100, 10000);
    // The level changes at sample 66,150, which is 1.5 s. The places checked below lie on both
    // sides of it: 22,050 and 44,100 at 10,000, then 100,000 and 120,000 at -20,000.
    std::fill(samples.begin() + 44100 + 22050, samples.end(), std::int16_t(-20000));
    ASSERT_EQ((*file)->write(samples.data(), samples.size()), samples.size());
    // Closing comes before reading because the decimation holds back the last few milliseconds
    // until then.
    ASSERT_TRUE((*file)->close()) << (*file)->error();

    auto record = openEdfRecord(path);
    ASSERT_TRUE(record) << record.error().reason;
    auto reader = RecordReader::open(std::move(record).value(), "");
    ASSERT_TRUE(reader) << reader.error().reason;
    const std::vector<std::int16_t> back = readToEnd(**reader);
    // At least as many and not exactly as many, since the file consists of whole data records; the
    // check also keeps the indexes below within `back`.
    ASSERT_GE(back.size(), samples.size());
    // Away from the step and the ends, where the decimation's filter rings.
    for (const std::size_t at : {22050u, 44100u, 100000u, 120000u})
        EXPECT_NEAR(back[at], samples[at], 2) << "at sample " << at;
}

} // namespace
