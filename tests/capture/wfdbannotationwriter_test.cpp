// The detector's beats written as a MIT-format annotation file: against bytes worked out
// by hand from the format's description, and read back through our own reader, alone and
// as a record's annotator.

#include "capture/wfdb/wfdbannotations.h"
#include "capture/wfdb/wfdbannotationwriter.h"
#include "capture/wfdb/wfdbrecord.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace capture::wfdb;

std::vector<std::uint8_t> bytesOf(const std::string& s)
{
    return {s.begin(), s.end()};
}

TEST(WfdbAnnotationWriter, WritesTheFormatsBytes)
{
    // N at 100: code 1 << 10 | 100 = 0x0464. N at 500: 0x0400 | 400 = 0x0590. N at 2000:
    // 1500 is more than 10 bits hold, so SKIP (59 << 10 = 0xec00), 1500 as a PDP-11 long
    // (high word 0x0000, low word 0x05dc), then N with 0. The end: 0x0000. Each word least
    // significant byte first.
    const std::vector<std::uint8_t> expected = {0x64, 0x04, 0x90, 0x05, 0x00, 0xec, 0x00,
                                                0x00, 0xdc, 0x05, 0x00, 0x04, 0x00, 0x00};
    EXPECT_EQ(bytesOf(beatAnnotationFile({100, 500, 2000})), expected);
    // No beats: the end mark alone. Two at the same sample: an interval of 0.
    EXPECT_EQ(bytesOf(beatAnnotationFile({})), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(bytesOf(beatAnnotationFile({1023, 1023})),
              (std::vector<std::uint8_t>{0xff, 0x07, 0x00, 0x04, 0x00, 0x00}));
}

TEST(WfdbAnnotationWriter, ReadsBackAsWritten)
{
    // The edges of a word's interval, a long one, and one longer than a SKIP holds.
    const std::vector<std::int64_t> samples = {0,      1,      1024,       2047,
                                               650000, 650001, 5000000000, 5000000360};
    const auto parsed = parseAnnotations(bytesOf(beatAnnotationFile(samples)), "x.qrs");
    ASSERT_TRUE(parsed) << parsed.error().reason;
    ASSERT_EQ(parsed->list.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(parsed->list[i].sample, samples[i]);
        EXPECT_EQ(parsed->list[i].code, 1);
        EXPECT_TRUE(isBeatCode(parsed->list[i].code));
    }
}

// Each beat's number (the P-wave presence the rhythm reads) in NUM words: one after a beat
// whose number differs from the one before's (0 at the start), none while it stays, as
// WFDB's readers carry the field over.
TEST(WfdbAnnotationWriter, CarriesEachBeatsNumber)
{
    // N at 100 with 5: 0x0464, NUM (60 << 10 = 0xf000) | 5. V at 200 (5 << 10 | 100), also
    // 5: no NUM. N at 300 with 0: 0x0464, NUM 0.
    const std::vector<std::uint8_t> expected = {0x64, 0x04, 0x05, 0xf0, 0x64, 0x14,
                                                0x64, 0x04, 0x00, 0xf0, 0x00, 0x00};
    EXPECT_EQ(bytesOf(beatAnnotationFile({100, 200, 300}, {1, 5, 1}, {5, 5, 0})), expected);

    const std::vector<int> nums = {0, 101, 101, 1, 57};
    const auto parsed = parseAnnotations(
        bytesOf(beatAnnotationFile({10, 20, 2000, 2010, 2020}, {1, 5, 9, 1, 13}, nums)), "x.qrs");
    ASSERT_TRUE(parsed) << parsed.error().reason;
    ASSERT_EQ(parsed->list.size(), nums.size());
    for (std::size_t i = 0; i < nums.size(); ++i)
        EXPECT_EQ(parsed->list[i].num, nums[i]) << i;
    EXPECT_EQ(parsed->list[4].code, 13);
}

TEST(WfdbAnnotationWriter, IsARecordsAnnotator)
{
    namespace fs = std::filesystem;
    std::string name = (fs::temp_directory_path() / "hm-qrs-XXXXXX").string();
    const fs::path dir = ::mkdtemp(name.data());
    std::ofstream(dir / "r.hea") << "r 1 360 1000\nr.dat 16 200 16 0 0 0 0 ECG\n";
    std::ofstream(dir / "r.dat", std::ios::binary) << std::string(2000, '\0');
    std::ofstream(dir / "r.qrs", std::ios::binary) << beatAnnotationFile({36, 396, 900});
    const auto record = openWfdbRecord((dir / "r.hea").string(), "qrs");
    ASSERT_TRUE(record) << record.error().reason;
    EXPECT_EQ((*record)->frameRate(), 360);
    EXPECT_EQ((*record)->referenceBeats(), (std::vector<double>{0.1, 1.1, 2.5}));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
