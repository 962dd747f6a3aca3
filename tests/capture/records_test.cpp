// The reader of any record's channel as 44,100 Hz samples: the one scale rule (0 mV at 0,
// +-5 mV at full scale, a baseline far from zero taken away only where it would clip), its
// warnings, a gap held, and the end as the record's own; and at a working rate, what its
// observer of the own-rate values sees, and when.

#include "capture/records/physicalscale.h"
#include "capture/records/recordreader.h"
#include "capture/records/workingrate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace capture;

// A record of one channel whose values the test gives, by default at 44,100 Hz so that
// they reach the samples unconverted.
class FakeRecord final : public Record {
public:
    FakeRecord(std::vector<double> values, std::string unit, Status end = {}, double rate = 44100)
        : values(std::move(values)), end(std::move(end))
    {
        ChannelInfo c;
        c.number = 1;
        c.label = "ECG";
        c.rate = rate;
        c.unit = unit;
        c.toVolts = unit == "mV" ? 1e-3 : 0;
        c.physMin = -100;
        c.physMax = 100;
        list.push_back(c);
    }
    const std::string& path() const override { return name; }
    std::string format() const override { return "test"; }
    const std::vector<ChannelInfo>& channels() const override { return list; }
    double seconds() const override { return double(values.size()) / list[0].rate; }
    std::vector<double> referenceBeats() const override { return {}; }
    std::string beatsSource() const override { return {}; }
    std::vector<RecordAnnotation> annotations() const override { return {}; }
    Result<std::unique_ptr<ChannelStream>> openChannel(int) override
    {
        struct Stream final : ChannelStream {
            const FakeRecord& r;
            std::size_t at = 0;
            explicit Stream(const FakeRecord& r) : r(r) {}
            std::size_t read(double* out, std::size_t count) override
            {
                const std::size_t n = std::min(count, r.values.size() - at);
                std::copy_n(r.values.begin() + std::ptrdiff_t(at), n, out);
                at += n;
                return n;
            }
            Status endStatus() const override { return r.end; }
        };
        return std::unique_ptr<ChannelStream>(std::make_unique<Stream>(*this));
    }

private:
    std::string name = "fake.rec";
    std::vector<double> values;
    Status end;
    std::vector<ChannelInfo> list;
};

// An ECG-like wave in mV: 1 mV peaks once a second on `baseline`, 3 s.
std::vector<double> wave(double baseline, double peak = 1.0)
{
    std::vector<double> v(3 * 44100);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / 44100;
        v[i] = baseline + peak * std::exp(-std::pow((t - std::floor(t) - 0.5) / 0.02, 2));
    }
    return v;
}

struct Read {
    std::vector<std::int16_t> samples;
    std::vector<std::string> warnings;
    double offset = 0;
    Status end;
};

Read readAll(std::vector<double> values, std::string unit = "mV", Status end = {})
{
    Read r;
    auto reader = RecordReader::open(std::make_unique<FakeRecord>(std::move(values), unit, end), "",
                                     [&r](const std::string& w) { r.warnings.push_back(w); });
    EXPECT_TRUE(reader) << reader.error().reason;
    if (!reader)
        return r;
    std::vector<std::int16_t> block(7919);
    while (const std::size_t got = (*reader)->read(block.data(), block.size()))
        r.samples.insert(r.samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
    r.offset = (*reader)->offsetRemoved();
    r.end = (*reader)->endStatus();
    return r;
}

bool mentions(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& t) { return t.find(part) != std::string::npos; });
}

// What is kept where: 0 mV at sample 0 wherever the signal fits; a baseline that would
// clip taken away and said, with its value; a signal that clips by itself clipped and said.
TEST(RecordScale, AnOffsetIsTakenAwayOnlyWhereItWouldClip)
{
    struct Case {
        const char* name;
        double baseline, peak;
        bool removed, clipped;
        int sampleAtBaseline, sampleAtPeak;
    };
    const Case cases[] = {
        {"centred", 0.0, 1.0, false, false, 0, 6554},
        {"3 mV up, fits", 3.0, 1.0, false, false, 19661, 26214},
        {"5.12 mV down", -5.12, 1.0, true, false, 0, 6554},
        {"5.4 mV up", 5.4, 1.0, true, false, 0, 6554},
        {"peaks beyond full scale", 0.0, 7.0, false, true, 0, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readAll(wave(c.baseline, c.peak));
        ASSERT_EQ(r.samples.size(), 3u * 44100);
        EXPECT_NEAR(r.samples[0], c.sampleAtBaseline, 2);
        EXPECT_NEAR(r.samples[44100 + 22050], c.sampleAtPeak, 2);
        EXPECT_EQ(r.offset != 0, c.removed) << r.offset;
        if (c.removed) {
            EXPECT_NEAR(r.offset, c.baseline, 0.01);
        }
        EXPECT_EQ(mentions(r.warnings, "median is taken away"), c.removed);
        EXPECT_EQ(mentions(r.warnings, "beyond full scale"), c.clipped);
        EXPECT_LE(r.warnings.size(), 1u);
    }
}

TEST(RecordScale, TheOffsetSaidNamesTheRecordTheChannelAndTheValue)
{
    const Read r = readAll(wave(-5.12));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("'fake.rec', channel 1 (ECG)"), std::string::npos)
        << r.warnings[0];
    EXPECT_NE(r.warnings[0].find("-5.12"), std::string::npos) << r.warnings[0];
}

// A value the record does not have holds the last one; the stream's own end is the
// reader's.
TEST(RecordScale, AGapHoldsTheLastValueAndTheEndIsTheRecords)
{
    std::vector<double> values(44100, 1.0);
    for (std::size_t i = 1000; i < 2000; ++i)
        values[i] = std::nan("");
    const Error damaged{ErrorCode::Unreadable, "checksum"};
    const Read r = readAll(values, "mV", damaged);
    ASSERT_EQ(r.samples.size(), 44100u);
    EXPECT_EQ(r.samples[1500], 6554);
    ASSERT_FALSE(r.end);
    EXPECT_EQ(r.end.error().reason, "checksum");
}

// A channel in no voltage spans full scale with its range, whatever its median.
TEST(RecordScale, AChannelInNoVoltageSpansItsRange)
{
    const Read r = readAll(std::vector<double>(44100, 50.0), "");
    ASSERT_EQ(r.samples.size(), 44100u);
    EXPECT_EQ(r.samples[0], 16384);
    EXPECT_TRUE(r.warnings.empty());
}

// At a working rate: the observer sees every own-rate value once, in order, at the working
// values' scale (gaps held, clipped) and before any working value made from it; the
// working values are the resampler's of those values, scaled and clipped, to the bit.
TEST(RecordScale, AtAWorkingRateTheOwnValuesAreSeenFirstAndTheWorkingOnesFollowFromThem)
{
    constexpr double kRate = 360;
    std::vector<double> values(std::size_t(95 * kRate)); // beyond the offset's first minute
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.2 + 2.0 * std::sin(double(i) * 0.05) + 0.001 * double(i % 7);
    // Gaps across the reader's blocks of 4,096 and one within a block, an infinity; a
    // stretch beyond +5 mV from 40.5 s and values at the very ends of full scale.
    for (const std::size_t i : {4095u, 4096u, 4097u, 9000u})
        values[i] = std::nan("");
    values[12001] = INFINITY;
    for (std::size_t i = 14580; i < 14600; ++i)
        values[i] = 7.5;
    values[20000] = -5.0;
    values[20001] = 5.0 * 32767 / 32768;

    const PhysicalScale rule = PhysicalScale::forChannel(1e-3, -100, 100);
    std::vector<float> units, expected;
    double last = 0;
    for (const double v : values) {
        last = std::isfinite(v) ? v : last;
        units.push_back(rule.unit(last, nullptr));
        expected.push_back(units.back() * 32768.0f);
    }

    std::vector<std::string> warnings;
    auto reader =
        RecordReader::openAt(std::make_unique<FakeRecord>(values, "mV", Status{}, kRate), "", 300,
                             [&warnings](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(reader) << reader.error().reason;
    std::vector<float> observed, working;
    (*reader)->setOwnRateObserver([&](std::span<const float> block) {
        observed.insert(observed.end(), block.begin(), block.end());
    });
    std::vector<float> block(97);
    while (const std::size_t n = (*reader)->readValues(block.data(), block.size())) {
        working.insert(working.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
        // Every value pulled was seen before these were given.
        ASSERT_EQ(observed.size(), (*reader)->valuesRead());
    }
    ASSERT_EQ(observed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(observed[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "own-rate value " << i;
    EXPECT_TRUE(mentions(warnings, "first at 40.5 s")) << (warnings.empty() ? "" : warnings[0]);

    std::size_t at = 0;
    auto resampler = WorkingRate::make(kRate, 300, [&](float* out, std::size_t n) {
        const std::size_t k = std::min(n, units.size() - at);
        std::copy_n(units.begin() + std::ptrdiff_t(at), k, out);
        at += k;
        return k;
    });
    ASSERT_TRUE(resampler);
    std::vector<float> made(working.size() + 10);
    made.resize(resampler->read(made.data(), made.size()));
    ASSERT_EQ(working.size(), made.size());
    for (std::size_t m = 0; m < made.size(); ++m)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(working[m]),
                  std::bit_cast<std::uint32_t>(std::clamp(made[m] * 32768.0f, -32768.0f, 32767.0f)))
            << "working value " << m;
}

} // namespace
