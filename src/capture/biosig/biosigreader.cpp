#include "capture/biosig/biosigreader.h"

#include "capture/biosig/biosigimpl.h"
#include "capture/records/physicalscale.h"
#include "capture/sources/rateconverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace capture {

namespace {

// Samples of the channel read from the record at a time, at least one block.
constexpr std::size_t kReadSamples = 4096;

// The most values of a channel read whole: 256 MiB of them, 24 hours at 388 Hz.
constexpr std::size_t kMostWhole = std::size_t(1) << 25;

// ISO/IEEE 11073-10101 unit codes: the volt, its prefix in the low 5 bits (mV, uV, ...).
constexpr std::uint16_t kVolt = 4256;
constexpr std::uint16_t kPrefixMask = 0xffe0;

// An EDF header's physical dimension in volts: "uV", "mV", "V", "nV" (µ as "u" or in
// UTF-8 or Latin-1); how many volts it is, 0 when it is no voltage.
double voltsOf(const std::string& text)
{
    std::string unit = text;
    unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
    if (unit == "V")
        return 1;
    if (unit == "mV")
        return 1e-3;
    if (unit == "uV" || unit == "\u00b5V" || unit == "\xb5V")
        return 1e-6;
    if (unit == "nV")
        return 1e-9;
    return 0;
}

bool isVoltage(const std::string& text)
{
    return voltsOf(text) > 0;
}

} // namespace

struct BiosigReader::Impl {
    std::unique_ptr<BiosigRecord> record;
    HDRTYPE* hdr = nullptr;
    int edf = -1;  // libedf's handle instead, for the EDF family
    int index = 0; // the library's own
    ChannelInfo channel;
    PhysicalScale scale;
    bool volts = false; // the channel's unit is a voltage
    Warning warning;
    bool warned = false;

    std::size_t step = 1;   // the block gives the channel's every step-th value
    std::size_t blocks = 1; // blocks read at a time
    std::size_t nextBlock = 0;
    std::vector<double> values; // what sread gave: blocks x SPR values of the channel
    std::vector<float> pending; // the channel's scaled values not yet pulled
    std::size_t pendingAt = 0;
    double last = 0; // the last value that was a number, for a sample that is not
    std::uint64_t produced = 0;
    bool ended = false;
    Status failure;

    // A WFDB record's checksum of the channel: the 16-bit sum of its stored values.
    std::optional<int> checksum;
    std::uint16_t sum = 0;

    std::optional<RateConverter> converter;

    std::string where(std::uint64_t sample) const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f s", double(sample) / channel.rate);
        return text;
    }

    std::string channelName() const
    {
        return "channel " + std::to_string(channel.number) +
               (channel.label.empty() ? "" : " (" + channel.label + ")");
    }

    // The next samples of an EDF-family channel through libedf.
    bool readEdf()
    {
        if (ended)
            return false;
        const int got = edfread_physical_samples(edf, index, int(values.size()), values.data());
        if (got < 0) {
            failure = Error{ErrorCode::Unreadable, "Record '" + record->path() +
                                                       "' cannot be read past " + where(produced) +
                                                       ": libedf failed."};
            ended = true;
            return false;
        }
        if (got == 0) {
            ended = true;
            return false;
        }
        pending.clear();
        pendingAt = 0;
        for (int i = 0; i < got; ++i)
            take(values[std::size_t(i)]);
        return true;
    }

    // One value of the channel, scaled; the first that clips is said.
    void take(double v)
    {
        if (!std::isfinite(v))
            v = last; // a gap in the record holds the last value
        last = v;
        bool clipped = false;
        pending.push_back(scale.unit(v, &clipped));
        if (clipped && !warned) {
            warned = true;
            if (warning)
                warning("Record '" + record->path() + "', " + channelName() +
                        ": the signal goes beyond full scale (" +
                        (volts ? "+-5 mV" : "its header's range") + ") first at " +
                        where(produced + pending.size() - 1) +
                        " and is clipped there and wherever else it does.");
        }
    }

    bool readBlocks()
    {
        if (edf >= 0)
            return readEdf();
        const HDRTYPE* h = hdr;
        if (ended)
            return false;
        if (h->NRec >= 0 && nextBlock >= std::size_t(h->NRec)) {
            finish();
            return false;
        }
        std::size_t want = blocks;
        if (h->NRec >= 0)
            want = std::min(want, std::size_t(h->NRec) - nextBlock);
        const std::size_t got = sread(values.data(), nextBlock, want, hdr);
        if (biosig_check_error(hdr)) {
            const char* why = hdr->AS.B4C_ERRMSG;
            failure = Error{ErrorCode::Unreadable, "Record '" + record->path() +
                                                       "' cannot be read past " + where(produced) +
                                                       ": " + (why ? why : "libbiosig failed.")};
            ended = true;
            return false;
        }
        if (got == 0) {
            if (h->NRec >= 0 && nextBlock < std::size_t(h->NRec))
                failure = Error{ErrorCode::Unreadable,
                                "Record '" + record->path() + "' cannot be read past " +
                                    where(produced) + ": the file is cut short."};
            else
                finish();
            ended = true;
            return false;
        }
        nextBlock += got;
        const std::size_t n = std::min(got * h->SPR, values.size());
        const CHANNEL_TYPE& c = hdr->CHANNEL[index];
        pending.clear();
        pendingAt = 0;
        for (std::size_t i = 0; i < n; i += step) {
            double v = std::isfinite(values[i]) ? values[i] : last;
            if (checksum && c.Cal != 0)
                sum = std::uint16_t(sum + std::uint16_t(std::lrint((v - c.Off) / c.Cal)));
            take(v);
        }
        return true;
    }

    // At the record's end: a WFDB checksum that does not match makes it an error.
    void finish()
    {
        ended = true;
        if (!checksum || !failure.ok())
            return;
        const auto given = std::int16_t(*checksum);
        const auto found = std::int16_t(sum);
        if (given != found)
            failure = Error{ErrorCode::Unreadable,
                            "WFDB record '" + record->path() + "', " + channelName() +
                                ": its samples sum to checksum " + std::to_string(found) +
                                " where the header says " + std::to_string(given) +
                                ": the data file is damaged or not this record's."};
    }

    std::size_t pull(float* out, std::size_t capacity)
    {
        std::size_t n = 0;
        while (n < capacity) {
            if (pendingAt == pending.size() && !readBlocks())
                break;
            const std::size_t k = std::min(capacity - n, pending.size() - pendingAt);
            std::copy_n(pending.begin() + std::ptrdiff_t(pendingAt), k, out + n);
            pendingAt += k;
            n += k;
        }
        produced += n;
        return n;
    }
};

BiosigReader::BiosigReader(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
BiosigReader::~BiosigReader() = default;

Result<std::unique_ptr<BiosigReader>> BiosigReader::open(std::unique_ptr<BiosigRecord> record,
                                                         const std::string& channel,
                                                         Warning warning)
{
    const auto chosen = record->chooseChannel(channel);
    if (!chosen)
        return chosen.error();
    auto impl = std::make_unique<Impl>();
    BiosigRecord::Impl& r = record->impl();
    impl->hdr = r.hdr;
    impl->channel = record->channels()[std::size_t(*chosen - 1)];
    impl->index = r.index[std::size_t(*chosen - 1)];
    impl->warning = std::move(warning);
    impl->record = std::move(record);
    if (r.edfHeader) {
        impl->edf = r.edf;
        const edf_param_struct& p = r.edfHeader->signalparam[impl->index];
        impl->volts = isVoltage(p.physdimension);
        impl->scale = PhysicalScale::forChannel(impl->volts ? voltsOf(p.physdimension) : 0,
                                                p.phys_min, p.phys_max);
        impl->values.resize(kReadSamples);
        return finishOpen(std::move(impl));
    }
    HDRTYPE* h = r.hdr;
    for (int i = 0; i < int(h->NS); ++i)
        h->CHANNEL[i].OnOff = i == impl->index ? 1 : 0;
    const CHANNEL_TYPE& c = h->CHANNEL[impl->index];
    // A channel sampled slower than the record's fastest comes repeated up to its rate:
    // every step-th value is the channel's own.
    impl->step = c.SPR > 0 && h->SPR % c.SPR == 0 ? h->SPR / c.SPR : 1;
    impl->blocks = std::max<std::size_t>(1, kReadSamples / std::max<std::uint32_t>(1, h->SPR));
    // libbiosig 3.0.1 reads a record of several samples a block right only from its first
    // block on (from a later one, EDF's and GDF's come from the wrong place): such a record
    // is read whole, at its first read, as long as it is not too long for memory. A WFDB
    // record (one sample a block) is read block by block.
    if (h->TYPE != MIT && h->SPR > 1 && h->NRec > 0) {
        const double values = double(h->NRec) * double(h->SPR);
        if (values > double(kMostWhole))
            return Error{ErrorCode::Unreadable,
                         "Record '" + impl->record->path() + "': its " +
                             std::to_string(std::uint64_t(values)) +
                             " samples a channel are more than libbiosig's reader takes here (" +
                             std::to_string(kMostWhole) + ")."};
        impl->blocks = std::size_t(h->NRec);
    }
    impl->values.resize(impl->blocks * h->SPR);
    impl->volts = (c.PhysDimCode & kPrefixMask) == kVolt;
    impl->scale = PhysicalScale::forChannel(impl->volts ? PhysDimScale(c.PhysDimCode) : 0,
                                            c.PhysMin, c.PhysMax);
    if (r.wfdb && std::size_t(*chosen - 1) < r.wfdb->signals.size() && r.wfdb->samples)
        impl->checksum = r.wfdb->signals[std::size_t(*chosen - 1)].checksum;
    return finishOpen(std::move(impl));
}

Result<std::unique_ptr<BiosigReader>> BiosigReader::finishOpen(std::unique_ptr<Impl> impl)
{
    Impl* d = impl.get();
    auto converter = RateConverter::make(
        impl->channel.rate, [d](float* out, std::size_t n) { return d->pull(out, n); });
    if (!converter)
        return Error{ErrorCode::Unreadable, "Record '" + impl->record->path() + "', " +
                                                impl->channelName() + ": " +
                                                converter.error().reason};
    impl->converter.emplace(std::move(converter).value());
    return std::unique_ptr<BiosigReader>(new BiosigReader(std::move(impl)));
}

std::size_t BiosigReader::read(std::int16_t* out, std::size_t count)
{
    return impl->converter->read(out, count);
}

Status BiosigReader::endStatus() const
{
    return impl->failure;
}

const BiosigRecord& BiosigReader::record() const
{
    return *impl->record;
}

const ChannelInfo& BiosigReader::channel() const
{
    return impl->channel;
}

} // namespace capture
