#include "capture/records/recordreader.h"

#include "capture/records/channelchoice.h"
#include "capture/records/physicalscale.h"
#include "capture/records/workingrate.h"
#include "capture/sources/rateconverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace capture {

namespace {

// Values of the channel read from the record at a time.
constexpr std::size_t kReadValues = 4096;

// The stretch whose median decides an offset: the channel's first minute, at most 2^20
// values (8 MiB), read before the first sample is given.
constexpr double kOffsetSeconds = 60;
constexpr std::size_t kMostOffsetValues = std::size_t(1) << 20;

// How far a median must lie from 0 before it counts as an offset, in mV: a fifth of full
// scale, far beyond any ECG's baseline wander yet well within the 5.12 mV of a recorder
// whose zero sits at the bottom of its range.
constexpr double kLeastOffsetMillivolts = 1.0;

// From units (full scale +-1) to the 16-bit scale of the working values, clipped to it:
// applied by the resampler as it makes each value.
constexpr WorkingRate::Output kSampleScale{32768.0f, -32768.0f, 32767.0f};

std::size_t clippedCount(std::span<const double> values, const PhysicalScale& scale)
{
    std::size_t n = 0;
    for (const double v : values) {
        bool clipped = false;
        if (std::isfinite(v))
            (void)scale.unit(v, &clipped);
        n += clipped;
    }
    return n;
}

double medianOf(std::span<const double> read)
{
    std::vector<double> values(read.begin(), read.end());
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
        values.end());
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

std::string formatValue(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

struct RecordReader::Impl {
    std::unique_ptr<Record> record;
    std::unique_ptr<ChannelStream> stream;
    ChannelInfo channel;
    PhysicalScale scale;
    double offset = 0; // taken away before scaling
    Warning warning;
    bool warnedClip = false;

    // values[valuesAt, valuesEnd): read from the stream, not yet scaled. It grows only for
    // the offset's first minute and is never cleared: the stream writes what is read.
    std::vector<double> values;
    std::size_t valuesAt = 0, valuesEnd = 0;
    bool streamEnded = false;
    double last = 0; // the last value that was a number, held over a gap
    std::uint64_t pulled = 0;

    std::optional<RateConverter> converter; // to 44,100 Hz
    std::optional<WorkingRate> working;     // or to a working rate
    OwnRateObserver observer;

    // The values just pulled, at the scale readValues() gives them, to the observer. As
    // units they lie within -1..32,767 / 32,768 (PhysicalScale), so x 32,768 (exact) lies
    // within the clamp readValues() applies: none is needed here.
    void observe(const float* values, std::size_t n)
    {
        std::array<float, 1024> scaled;
        while (n > 0) {
            const std::size_t m = std::min(n, scaled.size());
            for (std::size_t i = 0; i < m; ++i)
                scaled[i] = values[i] * kSampleScale.gain;
            observer(std::span<const float>(scaled.data(), m));
            values += m;
            n -= m;
        }
    }

    void say(const std::string& text)
    {
        if (warning)
            warning(text);
    }

    std::string channelName() const
    {
        return "channel " + std::to_string(channel.number) +
               (channel.label.empty() ? "" : " (" + channel.label + ")");
    }

    std::string where(std::uint64_t value) const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f s", double(value) / channel.rate);
        return text;
    }

    // Reads ahead until `count` values wait, or the stream ends.
    void fill(std::size_t count)
    {
        if (valuesAt > 0) {
            std::copy(values.begin() + std::ptrdiff_t(valuesAt),
                      values.begin() + std::ptrdiff_t(valuesEnd), values.begin());
            valuesEnd -= valuesAt;
            valuesAt = 0;
        }
        while (!streamEnded && valuesEnd < count) {
            const std::size_t want = std::max(kReadValues, count - valuesEnd);
            if (values.size() < valuesEnd + want)
                values.resize(valuesEnd + want);
            const std::size_t got = stream->read(values.data() + valuesEnd, want);
            valuesEnd += got;
            if (got < want)
                streamEnded = true;
        }
    }

    std::span<const double> waiting() const
    {
        return {values.data() + valuesAt, valuesEnd - valuesAt};
    }

    // The scale, and the offset where the channel's own would make it clip.
    void chooseScale()
    {
        scale = PhysicalScale::forChannel(channel.toVolts, channel.physMin, channel.physMax);
        if (!(channel.toVolts > 0))
            return;
        fill(std::size_t(std::min(double(kMostOffsetValues), channel.rate * kOffsetSeconds)));
        const std::size_t clipsAsIs = clippedCount(waiting(), scale);
        if (clipsAsIs == 0)
            return;
        const double median = medianOf(waiting());
        if (!(std::abs(median * channel.toVolts * 1e3) >= kLeastOffsetMillivolts))
            return;
        PhysicalScale shifted = scale;
        shifted.offset = median;
        if (clippedCount(waiting(), shifted) >= clipsAsIs)
            return;
        scale = shifted;
        offset = median;
        say("Record '" + record->path() + "', " + channelName() + ": its baseline sits " +
            formatValue(median) + " " + channel.unit +
            " from zero, beyond what full scale holds with it; that median is taken away "
            "before scaling.");
    }

    std::size_t pull(float* out, std::size_t capacity)
    {
        std::size_t n = 0;
        while (n < capacity) {
            if (valuesAt == valuesEnd) {
                if (streamEnded)
                    break;
                fill(kReadValues);
                if (valuesEnd == 0)
                    break;
            }
            const std::size_t m = std::min(capacity - n, valuesEnd - valuesAt);
            toUnits(values.data() + valuesAt, m, out + n, pulled + n);
            valuesAt += m;
            n += m;
        }
        pulled += n;
        if (observer)
            observe(out, n);
        return n;
    }

    // m values as units, the first the channel's value `first`: in one pass up to the first
    // that clipped or is no number (NaN or infinite, which clip there too), if any; from it
    // on value by value, each gap holding the last number.
    void toUnits(const double* v, std::size_t m, float* out, std::uint64_t first)
    {
        const std::size_t whole = scale.units(v, m, out);
        if (whole > 0)
            last = v[whole - 1];
        std::size_t clippedAt = m;
        for (std::size_t i = whole; i < m; ++i) {
            const double x = std::isfinite(v[i]) ? v[i] : last;
            last = x;
            bool clipped = false;
            out[i] = scale.unit(x, &clipped);
            if (clipped && clippedAt == m)
                clippedAt = i;
        }
        if (clippedAt < m && !warnedClip) {
            warnedClip = true;
            say("Record '" + record->path() + "', " + channelName() +
                ": the signal goes beyond full scale (" +
                (channel.toVolts > 0 ? std::string("+-5 mV") : "its header's range") +
                (offset != 0 ? " about its median" : "") + ") first at " +
                where(first + clippedAt) + " and is clipped there and wherever else it does.");
        }
    }
};

RecordReader::RecordReader(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
RecordReader::~RecordReader() = default;

Result<std::unique_ptr<RecordReader>>
RecordReader::open(std::unique_ptr<Record> record, const std::string& channel, Warning warning)
{
    return openWith(std::move(record), channel, 0, std::move(warning));
}

Result<std::unique_ptr<RecordReader>> RecordReader::openAt(std::unique_ptr<Record> record,
                                                           const std::string& channel, double rate,
                                                           Warning warning)
{
    if (!(rate > 0))
        return Error{ErrorCode::Failed, "no working rate to read the record at"};
    return openWith(std::move(record), channel, rate, std::move(warning));
}

// rate 0: to 44,100 Hz.
Result<std::unique_ptr<RecordReader>> RecordReader::openWith(std::unique_ptr<Record> record,
                                                             const std::string& channel,
                                                             double rate, Warning warning)
{
    const auto chosen = chooseChannel(*record, channel);
    if (!chosen)
        return chosen.error();
    if (record->seconds() > kMostRecordSeconds) {
        char days[32];
        std::snprintf(days, sizeof days, "%.0f", record->seconds() / 86400);
        return Error{ErrorCode::Unreadable,
                     "Record '" + record->path() + "' is " + days +
                         " days long by its header, longer than the 31 days read here."};
    }
    auto impl = std::make_unique<Impl>();
    impl->channel = record->channels()[std::size_t(*chosen - 1)];
    impl->warning = std::move(warning);
    auto stream = record->openChannel(*chosen);
    if (!stream)
        return stream.error();
    impl->stream = std::move(stream).value();
    impl->record = std::move(record);
    for (const std::string& notice : impl->record->notices())
        impl->say(notice);
    impl->chooseScale();
    Impl* d = impl.get();
    const auto pull = [d](float* out, std::size_t n) { return d->pull(out, n); };
    if (rate > 0) {
        auto working = WorkingRate::make(impl->channel.rate, rate, pull);
        if (!working)
            return Error{ErrorCode::Unreadable, "Record '" + impl->record->path() + "', " +
                                                    impl->channelName() + ": " +
                                                    working.error().reason};
        working->setOutput(kSampleScale);
        impl->working.emplace(std::move(working).value());
        return std::unique_ptr<RecordReader>(new RecordReader(std::move(impl)));
    }
    auto converter = RateConverter::make(impl->channel.rate, pull);
    if (!converter)
        return Error{ErrorCode::Unreadable, "Record '" + impl->record->path() + "', " +
                                                impl->channelName() + ": " +
                                                converter.error().reason};
    impl->converter.emplace(std::move(converter).value());
    return std::unique_ptr<RecordReader>(new RecordReader(std::move(impl)));
}

std::size_t RecordReader::read(std::int16_t* out, std::size_t count)
{
    return impl->converter ? impl->converter->read(out, count) : 0;
}

std::size_t RecordReader::readValues(float* out, std::size_t count)
{
    if (!impl->working)
        return 0;
    return impl->working->read(out, count);
}

void RecordReader::setOwnRateObserver(OwnRateObserver observer)
{
    impl->observer = std::move(observer);
}

std::uint64_t RecordReader::valuesRead() const
{
    return impl->pulled;
}

Status RecordReader::endStatus() const
{
    if (impl->valuesAt < impl->valuesEnd || !impl->streamEnded)
        return {};
    return impl->stream->endStatus();
}

const Record& RecordReader::record() const
{
    return *impl->record;
}

const ChannelInfo& RecordReader::channel() const
{
    return impl->channel;
}

double RecordReader::offsetRemoved() const
{
    return impl->offset;
}

} // namespace capture
