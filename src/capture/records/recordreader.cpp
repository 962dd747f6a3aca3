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

std::size_t clippedCount(const std::vector<double>& values, const PhysicalScale& scale)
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

double medianOf(std::vector<double> values)
{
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

    std::vector<double> values; // read from the stream, not yet scaled
    std::size_t valuesAt = 0;
    bool streamEnded = false;
    double last = 0; // the last value that was a number, held over a gap
    std::uint64_t pulled = 0;

    std::optional<RateConverter> converter; // to 44,100 Hz
    std::optional<WorkingRate> working;     // or to a working rate
    OwnRateObserver observer;

    // The values just pulled, at the scale readValues() gives them, to the observer.
    void observe(const float* values, std::size_t n)
    {
        std::array<float, 1024> scaled;
        while (n > 0) {
            const std::size_t m = std::min(n, scaled.size());
            for (std::size_t i = 0; i < m; ++i)
                scaled[i] = std::clamp(values[i] * 32768.0f, -32768.0f, 32767.0f);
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
            values.erase(values.begin(), values.begin() + std::ptrdiff_t(valuesAt));
            valuesAt = 0;
        }
        while (!streamEnded && values.size() < count) {
            const std::size_t before = values.size();
            const std::size_t want = std::max(kReadValues, count - before);
            values.resize(before + want);
            const std::size_t got = stream->read(values.data() + before, want);
            values.resize(before + got);
            if (got < want)
                streamEnded = true;
        }
    }

    // The scale, and the offset where the channel's own would make it clip.
    void chooseScale()
    {
        scale = PhysicalScale::forChannel(channel.toVolts, channel.physMin, channel.physMax);
        if (!(channel.toVolts > 0))
            return;
        fill(std::size_t(std::min(double(kMostOffsetValues), channel.rate * kOffsetSeconds)));
        const std::size_t clipsAsIs = clippedCount(values, scale);
        if (clipsAsIs == 0)
            return;
        const double median = medianOf(values);
        if (!(std::abs(median * channel.toVolts * 1e3) >= kLeastOffsetMillivolts))
            return;
        PhysicalScale shifted = scale;
        shifted.offset = median;
        if (clippedCount(values, shifted) >= clipsAsIs)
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
            if (valuesAt == values.size()) {
                if (streamEnded)
                    break;
                fill(kReadValues);
                if (values.empty())
                    break;
            }
            double v = values[valuesAt++];
            if (!std::isfinite(v))
                v = last; // a gap in the record holds the last value
            last = v;
            bool clipped = false;
            out[n++] = scale.unit(v, &clipped);
            if (clipped && !warnedClip) {
                warnedClip = true;
                say("Record '" + record->path() + "', " + channelName() +
                    ": the signal goes beyond full scale (" +
                    (channel.toVolts > 0 ? std::string("+-5 mV") : "its header's range") +
                    (offset != 0 ? " about its median" : "") + ") first at " +
                    where(pulled + n - 1) + " and is clipped there and wherever else it does.");
            }
        }
        pulled += n;
        if (observer)
            observe(out, n);
        return n;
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
    const std::size_t n = impl->working->read(out, count);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f);
    return n;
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
    if (impl->valuesAt < impl->values.size() || !impl->streamEnded)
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
