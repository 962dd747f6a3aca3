#include "capture/wfdb/wfdbstream.h"

#include "capture/wfdb/wfdbflac.h"
#include "capture/wfdb/wfdbheader.h"
#include "capture/wfdb/wfdbsamples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace capture::wfdb {

namespace {

// One signal of one record, read from its group's samples.
class SignalReader {
public:
    explicit SignalReader(SignalPlan p)
        : plan(std::move(p)), total(plan.frames * plan.samplesPerFrame),
          skipped(plan.skew * plan.samplesPerFrame), last(plan.initial)
    {
        if (skipped > total)
            skipped = total;
    }

    // Writes up to count values, fewer at the end; `status` holds why it ended early.
    std::size_t read(double* out, std::size_t count, Status& status)
    {
        if (plan.format == 0) { // a null signal: nothing stored, no value
            const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(count), total - given));
            std::fill_n(out, n, std::numeric_limits<double>::quiet_NaN());
            given += std::int64_t(n);
            return n;
        }
        if (!file && !failed) {
            auto opened =
                isFlacFormat(plan.format)
                    ? openFlac(plan.dataPath, plan.format, plan.frameSamples / plan.samplesPerFrame,
                               plan.samplesPerFrame, plan.frames)
                    : SampleFile::open(plan.dataPath, plan.format, plan.byteOffset,
                                       plan.frames * plan.frameSamples);
            if (!opened) {
                status = Error{ErrorCode::Unreadable, plan.what + ": " + opened.error().reason};
                failed = true;
                return 0;
            }
            file = std::move(opened).value();
        }
        std::size_t n = 0;
        while (n < count && given < total - skipped && !failed) {
            if (at == raw.size() && !fill(status))
                break;
            if (plan.samplesPerFrame == 1 && plan.format != 8 && stored >= skipped &&
                place == plan.first) {
                n += takeEveryFrame(out + n, count - n);
                continue;
            }
            const std::int64_t v = raw[at++];
            const int inFrame = place; // in its frame, counted without a division a sample
            if (++place == plan.frameSamples)
                place = 0;
            if (inFrame < plan.first || inFrame >= plan.first + plan.samplesPerFrame)
                continue;
            std::int64_t adu = v;
            if (plan.format == 8)
                adu = last = last + v;
            if (adu != kInvalidSample)
                sum += std::uint64_t(adu);
            if (stored++ < skipped)
                continue;
            out[n++] = adu == kInvalidSample ? std::numeric_limits<double>::quiet_NaN()
                                             : double(adu - plan.baseline) / plan.gain;
            ++given;
        }
        // The samples a skew moved before sample 0 leave as many without a value at the end.
        while (n < count && given >= total - skipped && given < total && !failed) {
            out[n++] = std::numeric_limits<double>::quiet_NaN();
            ++given;
        }
        if (given == total && !checked && !failed) {
            checked = true;
            const auto got = std::int16_t(std::uint16_t(sum & 0xffff));
            if (plan.checksum && got != *plan.checksum)
                status = Error{ErrorCode::Unreadable,
                               plan.what + ": its samples sum to " + std::to_string(got) +
                                   " where the header's checksum is " +
                                   std::to_string(*plan.checksum) + ": the data file '" +
                                   plan.dataPath + "' is damaged or not this record's."};
        }
        return n;
    }

    bool done() const { return given >= total || failed; }

private:
    // The usual layout, from a value of this signal on (one value a frame, stored as
    // values, none left to skip): its values a frame apart, the others passed over, up to
    // `room` of them or the end of `raw`, as the loop in read() takes them one by one.
    std::size_t takeEveryFrame(double* out, std::size_t room)
    {
        const auto stride = std::size_t(plan.frameSamples);
        const std::size_t inRaw = (raw.size() - at + stride - 1) / stride;
        const std::size_t m = std::min({room, inRaw, std::size_t(total - skipped - given)});
        const std::int64_t* r = raw.data() + at;
        for (std::size_t k = 0; k < m; ++k, r += stride) {
            const std::int64_t adu = *r;
            if (adu != kInvalidSample) {
                sum += std::uint64_t(adu);
                out[k] = double(adu - plan.baseline) / plan.gain;
            } else {
                out[k] = std::numeric_limits<double>::quiet_NaN();
            }
        }
        at += (m - 1) * stride + 1;
        place = plan.first + 1 == plan.frameSamples ? 0 : plan.first + 1;
        given += std::int64_t(m);
        stored += std::int64_t(m);
        return m;
    }

    bool fill(Status& status)
    {
        raw.resize(16384);
        at = 0;
        raw.resize(file->read(raw.data(), raw.size()));
        if (raw.empty()) {
            failed = true;
            const std::string why = file->failure().empty()
                                        ? "its data file '" + plan.dataPath + "' ends early."
                                        : file->failure();
            status = Error{ErrorCode::Unreadable, plan.what + ": " + why};
            return false;
        }
        return true;
    }

    SignalPlan plan;
    std::int64_t total;   // values to give
    std::int64_t skipped; // stored samples before sample 0
    std::int64_t given = 0, stored = 0;
    int place = 0;     // the next raw sample's place in its frame
    std::int64_t last; // format 8's running sum
    std::uint64_t sum = 0;
    std::unique_ptr<SampleSource> file;
    std::vector<std::int64_t> raw;
    std::size_t at = 0;
    bool failed = false, checked = false;
};

class PiecesStream : public ChannelStream {
public:
    explicit PiecesStream(std::vector<Piece> p) : pieces(std::move(p)) {}

    std::size_t read(double* out, std::size_t count) override
    {
        std::size_t n = 0;
        while (n < count && status.ok() && current < pieces.size()) {
            Piece& piece = pieces[current];
            if (!piece.plan) {
                const auto k = std::size_t(
                    std::min<std::int64_t>(std::int64_t(count - n), piece.samples - inGap));
                std::fill_n(out + n, k, std::numeric_limits<double>::quiet_NaN());
                n += k;
                inGap += std::int64_t(k);
                if (inGap == piece.samples) {
                    ++current;
                    inGap = 0;
                }
                continue;
            }
            if (!reader)
                reader = std::make_unique<SignalReader>(*piece.plan);
            n += reader->read(out + n, count - n, status);
            if (reader->done() && status.ok()) {
                reader.reset();
                ++current;
            }
        }
        return n;
    }

    Status endStatus() const override { return status; }

private:
    std::vector<Piece> pieces;
    std::size_t current = 0;
    std::int64_t inGap = 0;
    std::unique_ptr<SignalReader> reader;
    Status status;
};

} // namespace

std::unique_ptr<ChannelStream> channelStream(std::vector<Piece> pieces)
{
    return std::make_unique<PiecesStream>(std::move(pieces));
}

} // namespace capture::wfdb
