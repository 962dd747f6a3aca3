#pragma once

#include "capture/core/samplereader.h"
#include "capture/records/record.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace capture {

// One channel of a record as 44,100 Hz mono 16-bit samples: its physical values turned
// into samples by PhysicalScale's rule, then brought to 44,100 Hz by the same converter as
// an audio file's samples, read from the record in blocks as they are asked for.
//
// The one rule for a record's scale: a voltage keeps 0 mV at sample 0, +-5 mV at full
// scale. Only where the channel's offset would make it clip (a record whose baseline sits
// 5 mV from zero) is its median, over its first minute, taken away before scaling, and
// said once with the value; "beyond full scale" is said only where the signal itself, less
// that offset, goes beyond it.
//
// A record longer than kMostRecordSeconds by its header is refused before any value is
// read: its length is what the analysis runs through, and no real record is that long.
class RecordReader final : public SampleReader {
public:
    // A month: well beyond the longest ambulatory records (two weeks), far below a header
    // that claims a terabyte of samples.
    static constexpr double kMostRecordSeconds = 31 * 24 * 3600;

    // Said once each, on the thread that reads: the offset taken away, the first clip,
    // and the record's own notices.
    using Warning = std::function<void(const std::string& text)>;

    // The channel `channel` names (chooseChannel()), or an error naming the record and why.
    static Result<std::unique_ptr<RecordReader>>
    open(std::unique_ptr<Record> record, const std::string& channel, Warning warning = {});
    // The same channel, by the same rule, resampled once to `rate` (a detector's working
    // rate, WorkingRate) in place of 44,100 Hz: read with readValues(); read() gives nothing.
    static Result<std::unique_ptr<RecordReader>> openAt(std::unique_ptr<Record> record,
                                                        const std::string& channel, double rate,
                                                        Warning warning = {});
    ~RecordReader() override;

    // Sees each block of the channel's own values as it is taken from the record, before
    // any resampling, in the units readValues() gives (the 16-bit scale, clipped to it):
    // for what the resampling would smooth away (a pacemaker's spikes). Called on the
    // reading thread, within read() or readValues(), ahead of the values made from them.
    using OwnRateObserver = std::function<void(std::span<const float> values)>;
    void setOwnRateObserver(OwnRateObserver observer);

    std::size_t read(std::int16_t* out, std::size_t count) override;
    // A reader made by openAt(): up to count values at its rate, in sample units (the
    // 16-bit scale read() gives, clipped to it, not rounded); fewer only at the end.
    std::size_t readValues(float* out, std::size_t count);
    // The channel's values taken from the record so far.
    std::uint64_t valuesRead() const;
    Status endStatus() const override;

    const Record& record() const;
    const ChannelInfo& channel() const;
    // The offset taken away before scaling, in the channel's unit (0 for none).
    double offsetRemoved() const;

private:
    static Result<std::unique_ptr<RecordReader>> openWith(std::unique_ptr<Record> record,
                                                          const std::string& channel, double rate,
                                                          Warning warning);
    struct Impl;
    explicit RecordReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace capture
