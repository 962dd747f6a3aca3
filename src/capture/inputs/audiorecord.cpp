#include "capture/inputs/audiorecord.h"

#include "capture/core/sampleformat.h"

#include <vector>

namespace capture {

namespace {

class AudioStream final : public ChannelStream {
public:
    explicit AudioStream(std::unique_ptr<SampleReader> reader) : reader(std::move(reader)) {}

    std::size_t read(double* out, std::size_t count) override
    {
        block.resize(std::min<std::size_t>(count, 65536));
        std::size_t n = 0;
        while (n < count) {
            const std::size_t want = std::min(block.size(), count - n);
            const std::size_t got = reader->read(block.data(), want);
            for (std::size_t i = 0; i < got; ++i)
                out[n + i] = double(block[i]) / 32768.0;
            n += got;
            if (got < want)
                break;
        }
        return n;
    }
    Status endStatus() const override { return reader->endStatus(); }

private:
    std::unique_ptr<SampleReader> reader;
    std::vector<std::int16_t> block;
};

class AudioRecord final : public Record {
public:
    AudioRecord(std::string path, std::unique_ptr<SampleReader> reader, double seconds)
        : file(std::move(path)), reader(std::move(reader)), length(seconds)
    {
        ChannelInfo c;
        c.number = 1;
        c.label = "audio";
        c.rate = kSamplesPerSecond;
        c.physMin = -1;
        c.physMax = 32767.0 / 32768.0;
        c.step = 1.0 / 32768.0;
        list.push_back(c);
    }
    const std::string& path() const override { return file; }
    std::string format() const override { return "audio"; }
    const std::vector<ChannelInfo>& channels() const override { return list; }
    double seconds() const override { return length; }
    std::vector<double> referenceBeats() const override { return {}; }
    std::string beatsSource() const override { return {}; }
    std::vector<RecordAnnotation> annotations() const override { return {}; }
    Result<std::unique_ptr<ChannelStream>> openChannel(int number) override
    {
        if (number != 1 || !reader)
            return Error{ErrorCode::Unreadable,
                         "Audio file '" + file + "': its one channel is read once."};
        return std::unique_ptr<ChannelStream>(std::make_unique<AudioStream>(std::move(reader)));
    }

private:
    std::string file;
    std::unique_ptr<SampleReader> reader;
    double length;
    std::vector<ChannelInfo> list;
};

} // namespace

std::unique_ptr<Record> audioRecord(const std::string& path, std::unique_ptr<SampleReader> reader,
                                    double seconds)
{
    return std::make_unique<AudioRecord>(path, std::move(reader), seconds);
}

} // namespace capture
