#include "capture/wfdb/wfdbflac.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <algorithm>

namespace capture::wfdb {

namespace {

int bitsOf(int format)
{
    return format == 508 ? 8 : format == 516 ? 16 : 24;
}

class FlacFile : public SampleSource {
public:
    FlacFile(std::string p, int format, int signals, int spf, std::int64_t frames)
        : path(std::move(p)), bits(bitsOf(format)), spf(spf), left(frames * signals * spf),
          queues(std::size_t(signals))
    {
    }
    ~FlacFile() override
    {
        if (decoder)
            FLAC__stream_decoder_delete(decoder);
    }
    FlacFile(const FlacFile&) = delete;
    FlacFile& operator=(const FlacFile&) = delete;

    bool start()
    {
        decoder = FLAC__stream_decoder_new();
        if (!decoder)
            return false;
        return FLAC__stream_decoder_init_file(decoder, path.c_str(), &FlacFile::onFrame, nullptr,
                                              &FlacFile::onError,
                                              this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    }

    std::size_t read(std::int64_t* out, std::size_t count) override
    {
        std::size_t n = 0;
        while (n < count && left > 0) {
            if (frameAt == frame.size()) {
                // A whole WFDB frame (spf samples of each signal in turn) once every
                // channel has them.
                frame.clear();
                frameAt = 0;
                const bool ready = std::all_of(queues.begin(), queues.end(), [this](const auto& q) {
                    return q.size() - head >= std::size_t(spf);
                });
                if (!ready) {
                    if (!decodeMore())
                        break;
                    continue;
                }
                takeFrame();
            }
            const std::size_t k = std::min(count - n, frame.size() - frameAt);
            std::copy_n(frame.begin() + std::ptrdiff_t(frameAt), k, out + n);
            n += k;
            frameAt += k;
            left -= std::int64_t(k);
        }
        return n;
    }

    const std::string& failure() const override { return why; }

private:
    void takeFrame()
    {
        for (auto& q : queues)
            for (int i = 0; i < spf; ++i)
                frame.push_back(q[head + std::size_t(i)]);
        head += std::size_t(spf);
        if (head > (1u << 16)) {
            for (auto& q : queues)
                q.erase(q.begin(), q.begin() + std::ptrdiff_t(head));
            head = 0;
        }
    }

    // Decodes the next FLAC frame that holds samples; false at the end or on damage.
    bool decodeMore()
    {
        while (why.empty()) {
            if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
                why =
                    "its FLAC file '" + path + "' ends " + std::to_string(left) + " samples early.";
                return false;
            }
            if (!FLAC__stream_decoder_process_single(decoder)) {
                if (why.empty())
                    why = "its FLAC file '" + path + "' cannot be decoded.";
                return false;
            }
            if (anyNew) {
                anyNew = false;
                return true;
            }
        }
        return false;
    }

    static FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*,
                                                  const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self)
    {
        auto& f = *static_cast<FlacFile*>(self);
        if (frame->header.channels != f.queues.size() ||
            int(frame->header.bits_per_sample) > f.bits) {
            f.why = "its FLAC file '" + f.path + "' has a frame of " +
                    std::to_string(frame->header.channels) + " channels of " +
                    std::to_string(frame->header.bits_per_sample) +
                    " bits where the header "
                    "gives " +
                    std::to_string(f.queues.size()) + " signals of " + std::to_string(f.bits) + ".";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const std::int64_t invalid = -(std::int64_t(1) << (f.bits - 1));
        for (std::size_t c = 0; c < f.queues.size(); ++c)
            for (unsigned i = 0; i < frame->header.blocksize; ++i) {
                const std::int64_t v = buffer[c][i];
                f.queues[c].push_back(v == invalid ? kInvalidSample : v);
            }
        f.anyNew = frame->header.blocksize > 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                        void* self)
    {
        auto& f = *static_cast<FlacFile*>(self);
        if (f.why.empty())
            f.why = "its FLAC file '" + f.path + "' is damaged (" +
                    FLAC__StreamDecoderErrorStatusString[status] + ").";
    }

    std::string path;
    int bits;
    int spf;
    std::int64_t left; // samples still to give
    std::vector<std::vector<std::int64_t>> queues;
    std::size_t head = 0;            // the first sample of each queue not yet given
    std::vector<std::int64_t> frame; // the WFDB frame being given
    std::size_t frameAt = 0;
    FLAC__StreamDecoder* decoder = nullptr;
    bool anyNew = false;
    std::string why;
};

} // namespace

Result<FlacInfo> flacInfo(const std::string& path)
{
    FLAC__StreamMetadata m;
    if (!FLAC__metadata_get_streaminfo(path.c_str(), &m))
        return Error{ErrorCode::Unreadable,
                     "its data file '" + path + "' is no FLAC file (no STREAMINFO block)."};
    FlacInfo info;
    info.channels = int(m.data.stream_info.channels);
    info.bitsPerSample = int(m.data.stream_info.bits_per_sample);
    info.samples = std::int64_t(m.data.stream_info.total_samples);
    return info;
}

Result<std::unique_ptr<SampleSource>> openFlac(const std::string& path, int format, int signals,
                                               int samplesPerFrame, std::int64_t frames)
{
    auto f = std::make_unique<FlacFile>(path, format, signals, samplesPerFrame, frames);
    if (!f->start())
        return Error{ErrorCode::Unreadable, "its FLAC file '" + path + "' cannot be opened."};
    return std::unique_ptr<SampleSource>(std::move(f));
}

} // namespace capture::wfdb
