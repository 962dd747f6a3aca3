// The checks of a record's bytes before libbiosig sees them, on small records made here:
// SCP-ECG's lengths and CRCs, GDF's header and data lengths, and the sound formats'
// magic numbers.

#include "capture/biosig/recordchecks.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace capture;

void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

std::uint64_t get(const std::string& bytes, std::size_t at, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// The CRCs of an SCP-ECG record made anew: each section's, then the record's.
void sealScp(std::string& r)
{
    const std::size_t pointers = 6 + get(r, 10, 4);
    for (std::size_t at = 6 + 16; at + 10 <= pointers; at += 10) {
        const std::size_t length = get(r, at + 2, 4), index = get(r, at + 6, 4);
        if (length > 0 && index > 0 && index - 1 + length <= r.size())
            put(r, index - 1, crcCcitt(std::string_view(r).substr(index + 1, length - 2)), 2);
    }
    put(r, 0, crcCcitt(std::string_view(r).substr(2, get(r, 2, 4) - 2)), 2);
}

// An SCP-ECG record: section 0 pointing to itself and to a section 1 of 40 bytes.
std::string scpRecord()
{
    const std::size_t section0 = 16 + 2 * 10, section1 = 40;
    std::string r(6 + section0 + section1, '\0');
    put(r, 2, r.size(), 4);
    put(r, 6 + 2, 0, 2);
    put(r, 6 + 4, section0, 4);
    r.replace(6 + 10, 6, "SCPECG");
    put(r, 22, 0, 2); // section 0: at byte 7, 1-based
    put(r, 24, section0, 4);
    put(r, 28, 7, 4);
    put(r, 32, 1, 2); // section 1 after it
    put(r, 34, section1, 4);
    put(r, 38, 7 + section0, 4);
    const std::size_t s1 = 6 + section0;
    put(r, s1 + 2, 1, 2);
    put(r, s1 + 4, section1, 4);
    for (std::size_t i = s1 + 16; i < r.size(); ++i)
        r[i] = char(i * 7);
    sealScp(r);
    return r;
}

struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string reason; // "" for a record that passes
};

TEST(RecordChecks, AnScpEcgRecordIsCheckedByItsLengthsAndCrcs)
{
    const Case cases[] = {
        {"whole", [](std::string&) {}, ""},
        {"cut short", [](std::string& r) { r.resize(50); },
         "is shorter than its own length field: 50 of 82 bytes"},
        {"too short for a header", [](std::string& r) { r.resize(10); }, "is too short"},
        {"a byte changed", [](std::string& r) { r[70] ^= 1; }, "its CRC does not match"},
        {"a section's byte changed, the record's CRC made anew",
         [](std::string& r) {
             r[70] ^= 1;
             put(r, 0, crcCcitt(std::string_view(r).substr(2)), 2);
         },
         "its section 1's CRC does not match"},
        {"a section beyond the record",
         [](std::string& r) {
             put(r, 34, 400, 4);
             sealScp(r);
         },
         "its section 1 (400 bytes from byte 43) does not fit"},
        {"a section at byte 0",
         [](std::string& r) {
             put(r, 38, 0, 4);
             sealScp(r);
         },
         "does not fit"},
        {"a section whose header is another's",
         [](std::string& r) {
             put(r, 42 + 2, 5, 2);
             sealScp(r);
         },
         "its section 1's header does not match"},
        {"section 0 longer than the record",
         [](std::string& r) {
             put(r, 10, 5000, 4);
             put(r, 0, crcCcitt(std::string_view(r).substr(2)), 2);
         },
         "its section 0 does not fit"},
        {"the length field less than the file", // bytes after the record are no matter
         [](std::string& r) { r += "trailing"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string r = scpRecord();
        ASSERT_TRUE(looksLikeScpEcg(r));
        c.damage(r);
        const auto why = checkScpEcg(r);
        if (c.reason.empty()) {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
        }
    }
}

// A GDF 2 file of two int16 signals of 10 samples a record, 3 records.
std::string gdfFile()
{
    std::string f(256 * 3 + 3 * 2 * 10 * 2, '\0');
    f.replace(0, 8, "GDF 2.51");
    put(f, 184, 3, 2); // header blocks
    put(f, 236, 3, 8); // records
    put(f, 252, 2, 2); // signals
    for (int k = 0; k < 2; ++k) {
        put(f, 256 + 216 * 2 + 4 * std::size_t(k), 10, 4); // samples a record
        put(f, 256 + 220 * 2 + 4 * std::size_t(k), 3, 4);  // int16
    }
    return f;
}

TEST(RecordChecks, AGdfFileIsCheckedByItsHeaderAndDataLengths)
{
    const std::size_t spr = 256 + 216 * 2, type = 256 + 220 * 2;
    const Case cases[] = {
        {"whole", [](std::string&) {}, ""},
        {"with an event table after its data", [](std::string& f) { f += std::string(64, 'e'); },
         ""},
        {"a record cut off", [](std::string& f) { f.resize(f.size() - 1); },
         "is shorter than its own data records: 887 bytes where 3 records of 40 bytes and the "
         "header need 888"},
        {"a header cut off", [](std::string& f) { f.resize(600); },
         "is shorter than its own header: 600 of 768 bytes"},
        {"a header shorter than its signals need", [](std::string& f) { put(f, 184, 2, 2); },
         "less than its fixed part and 2 signals need (768)"},
        {"records beyond any size", [](std::string& f) { put(f, 236, 0x7fffffffffffffff, 8); },
         "more than 2^64"},
        {"a negative count", [](std::string& f) { put(f, 236, std::uint64_t(-5), 8); },
         "-5 data records"},
        {"an unknown count of records that fit",
         [](std::string& f) { put(f, 236, std::uint64_t(-1), 8); }, ""},
        {"an unknown count of records of 2^32 samples",
         [=](std::string& f) {
             put(f, 236, std::uint64_t(-1), 8);
             put(f, spr, 0xffffffff, 4);
         },
         "gives no count of its data records, and one of 8589934610 bytes is more than the 120"},
        {"a sample type GDF has not", [=](std::string& f) { put(f, type + 4, 99, 4); },
         "its signal 2 has a sample type GDF does not have (99)"},
        {"12-bit samples", // 2 x 10 x 12 bits: 30 bytes a record
         [=](std::string& f) {
             put(f, type, 255 + 12, 4);
             put(f, type + 4, 255 + 12, 4);
             f.resize(768 + 3 * 30);
         },
         ""},
        {"a GDF 1 header", // its header's length in bytes, its signals in 4 bytes
         [](std::string& f) {
             f[4] = '1';
             put(f, 184, 768, 8);
             put(f, 252, 2, 4);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = gdfFile();
        ASSERT_TRUE(looksLikeGdf(f));
        c.damage(f);
        const auto why = checkGdf(f);
        if (c.reason.empty()) {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
        }
    }
}

TEST(RecordChecks, SoundFilesAreKnownByTheirMagicNumbers)
{
    for (const char* sound :
         {"RIFF....WAVE", "RIFX", "RF64", "fLaC", "OggS", "FORM....AIFF", ".snd", "dns.", "caff"})
        EXPECT_TRUE(hasSoundMagic(sound)) << sound;
    for (const char* other : {"GDF 2.51", "0       ", "<?xml", "RIF", "",
                              "\xff"
                              "BIOSEMI"})
        EXPECT_FALSE(hasSoundMagic(other)) << other;
}

} // namespace
