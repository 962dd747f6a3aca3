#pragma once

#include "capture/biosig/biosigrecord.h"
#include "capture/core/samplereader.h"

#include <functional>
#include <memory>
#include <string>

namespace capture {

// One channel of a record that libbiosig reads, as 44,100 Hz mono 16-bit samples: its
// physical values turned into samples by PhysicalScale's rule, then brought to 44,100 Hz
// by the same converter as an audio file's samples. Read in blocks of the record as the
// samples are asked for: libedf reads an EDF or BDF file's channel in pieces, libbiosig a
// WFDB record block by block (though it loads the record's samples whole when it opens
// it, at 2 bytes a sample: 5 MB for a 30-minute two-channel record). Other formats come
// whole at the first read, up to 2^25 values (libbiosig 3.0.1 misreads their later blocks
// when asked for them alone).
class BiosigReader final : public SampleReader {
public:
    // Said once, on the thread that reads, when the channel first clips.
    using Warning = std::function<void(const std::string& text)>;

    // The channel `channel` names (BiosigRecord::chooseChannel()), or an error naming the
    // record and why.
    static Result<std::unique_ptr<BiosigReader>>
    open(std::unique_ptr<BiosigRecord> record, const std::string& channel, Warning warning = {});
    ~BiosigReader() override;

    std::size_t read(std::int16_t* out, std::size_t count) override;
    // ErrorCode::Unreadable once the record could not be read to its end, or when a WFDB
    // record's samples do not give its header's checksum.
    Status endStatus() const override;

    const BiosigRecord& record() const;
    const ChannelInfo& channel() const;

private:
    struct Impl;
    explicit BiosigReader(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<BiosigReader>> finishOpen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace capture
