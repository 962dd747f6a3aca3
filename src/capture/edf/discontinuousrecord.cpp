/*
 * Opens an EDF+ or BDF+ file whose data records may have gaps between them, and plays each channel
 * as one unbroken run of samples. Opening reads the annotations first, since they give the gaps,
 * then builds a layout that stays unchanged and is shared by the record and its streams. A stream
 * reads one data record at a time straight from the file and puts silence before a record that
 * follows a gap. Streams share the file and the layout but no position, so channels can be read
 * independently.
 */
#include "capture/edf/edfrecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace capture {

namespace {

struct Layout {
    EdfLayout file;
    std::vector<EdfGap> gaps;
    // Annotation signals are left out: if signal 0 holds annotations and signal 1 samples, channel
    // 1 is at index 0 here, which holds 1.
    std::vector<int> signals; // the file's index of each channel
};

// One channel of an EDF+D file in time order: each data record's samples, and before a
// record that starts after the one before it ends, silence as long as the gap: 0 for a
// voltage, else the middle of the channel's range. The gaps are counted together, so that
// rounding each to whole samples does not add up.
class GapStream final : public ChannelStream {
public:
    // The parameter layout has been moved from by the time s is bound, hence this->layout. s
    // refers into the shared layout, which the stream's own pointer keeps alive.
    GapStream(std::shared_ptr<const OpenFile> file, std::shared_ptr<const Layout> layout,
              int signal, const ChannelInfo& channel, std::string path)
        : file(std::move(file)), layout(std::move(layout)), channel(channel),
          s(this->layout->file.signals[std::size_t(signal)]), path(std::move(path))
    {
        silence = channel.toVolts > 0 ? 0.0 : (channel.physMin + channel.physMax) / 2;
        const double bit = (s.physMax - s.physMin) / (double(s.digMax) - double(s.digMin));
        scale = bit;
        // Chosen so that digMax maps to physMax. For 0 to 100 physical and -500 to 500 digital,
        // bit is 0.1 and offset 1000 - 500 = 500: digital -500 gives 0 and 500 gives 100.
        offset = s.physMax / bit - s.digMax;
    }

    // Each pass takes the first that applies: decoded samples left over, silence still due, the
    // end or a failure, a gap before the next record, the next record itself. Fewer than count
    // samples come back only at the end or after a failed read, and endStatus tells the two apart.
    std::size_t read(double* out, std::size_t count) override
    {
        const EdfLayout& f = layout->file;
        std::size_t done = 0;
        while (done < count) {
            if (valuesAt < values.size()) {
                const std::size_t k = std::min(count - done, values.size() - valuesAt);
                std::copy_n(values.begin() + std::ptrdiff_t(valuesAt), k, out + done);
                valuesAt += k;
                done += k;
            } else if (silenceLeft > 0) {
                const auto k =
                    std::size_t(std::min<std::int64_t>(silenceLeft, std::int64_t(count - done)));
                std::fill_n(out + done, k, silence);
                silenceLeft -= std::int64_t(k);
                done += k;
            } else if (!failure.ok() || record >= f.records) {
                break;
            } else if (gap < layout->gaps.size() && layout->gaps[gap].record == record) {
                gapSeconds += layout->gaps[gap].seconds;
                // Rounds the total, then gives what earlier gaps have not. At 100 Hz, three gaps
                // of 0.004 s total 0.4, 0.8 and 1.2 samples, so they give 0, 1 and 0 samples;
                // rounded singly they would all give none.
                const auto until = std::llround(gapSeconds * channel.rate);
                silenceLeft = until - silenceGiven;
                silenceGiven = until;
                // Moves on even when the gap rounds to no samples; the next pass then finds no gap
                // at this record and reads it.
                ++gap;
            } else if (!readRecord()) {
                break;
            }
        }
        return done;
    }

    Status endStatus() const override { return failure; }

private:
    // Decodes this channel's part of the next data record into values. On failure record and
    // values stay as they were and failure is set, which ends this and later reads.
    bool readRecord()
    {
        const EdfLayout& f = layout->file;
        const std::size_t width = std::size_t(f.sampleBytes());
        raw.resize(std::size_t(s.samples) * width);
        const off_t at = off_t(f.headerBytes + record * f.recordBytes + s.offset);
        // pread leaves the descriptor's file position alone, so streams sharing it do not disturb
        // each other. A short read counts as a failure too.
        if (::pread(file->fd, raw.data(), raw.size(), at) != ssize_t(raw.size())) {
            failure =
                Error{ErrorCode::Unreadable, "Record '" + path + "': its data record " +
                                                 std::to_string(record + 1) + " cannot be read."};
            return false;
        }
        values.resize(std::size_t(s.samples));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(raw.data() + i * width);
            // Little-endian two's complement, of three bytes or two: the bytes are joined
            // unsigned, then 2^24 or 2^16 is taken off when the top bit is set. FF FF is 65535 -
            // 65536 = -1.
            int v = b[0] | b[1] << 8;
            if (width == 3)
                v = (v | b[2] << 16) - (b[2] & 0x80 ? 1 << 24 : 0);
            else
                v -= b[1] & 0x80 ? 1 << 16 : 0;
            values[i] = scale * (offset + v);
        }
        valuesAt = 0;
        ++record;
        return true;
    }

    std::shared_ptr<const OpenFile> file;
    std::shared_ptr<const Layout> layout;
    ChannelInfo channel;
    const EdfSignalLayout& s;
    std::string path;
    double silence = 0;
    double scale = 1, offset = 0; // physical = scale * (offset + digital), as libedf's

    std::int64_t record = 0; // the next data record
    std::size_t gap = 0;     // the next gap
    double gapSeconds = 0;   // of the gaps so far
    std::int64_t silenceGiven = 0, silenceLeft = 0;
    std::vector<char> raw;
    std::vector<double> values;
    std::size_t valuesAt = 0;
    Status failure;
};

class DiscontinuousRecord final : public EdfRecordBase {
public:
    DiscontinuousRecord(EdfRecordInfo info, std::shared_ptr<const OpenFile> file,
                        std::shared_ptr<const Layout> layout)
        : EdfRecordBase(std::move(info)), file(std::move(file)), layout(std::move(layout))
    {
    }

    // Channels count from 1. Each call gives a new stream that starts at the first data record and
    // holds the file and layout itself, so it does not need this record to stay alive.
    Result<std::unique_ptr<ChannelStream>> openChannel(int number) override
    {
        if (number < 1 || number > int(d.channels.size()))
            return edfRecordError(d.path, "it has no channel " + std::to_string(number) + ".");
        const auto i = std::size_t(number - 1);
        return std::unique_ptr<ChannelStream>(
            new GapStream(file, layout, layout->signals[i], d.channels[i], d.path));
    }

private:
    std::shared_ptr<const OpenFile> file;
    std::shared_ptr<const Layout> layout;
};

} // namespace

Result<std::unique_ptr<Record>> openDiscontinuousRecord(const std::string& path,
                                                        std::shared_ptr<const OpenFile> file,
                                                        EdfLayout fileLayout)
{
    // Written so that a NaN is refused as well as zero; the channel rates below divide by this
    // duration.
    if (!(fileLayout.recordSeconds > 0))
        return edfRecordError(path, "its data records have no duration.");
    auto read = readEdfAnnotations(file->fd, fileLayout);
    if (!read)
        return edfRecordError(path, read.error().reason);
    auto layout = std::make_shared<Layout>();
    EdfRecordInfo info;
    info.path = path;
    info.format = fileLayout.bdf ? "BDF+D" : "EDF+D";
    for (std::size_t i = 0; i < fileLayout.signals.size(); ++i) {
        const EdfSignalLayout& s = fileLayout.signals[i];
        if (s.annotations)
            continue;
        // Pushed together with the channel below, so that the same index finds a channel in both
        // lists.
        layout->signals.push_back(int(i));
        info.channels.push_back(edfChannel(int(info.channels.size()) + 1, s.label, s.unit,
                                           s.samples / fileLayout.recordSeconds, s.physMin,
                                           s.physMax, s.digMin, s.digMax));
    }
    if (info.channels.empty())
        return edfRecordError(path, "it has no channels of samples.");
    double silence = 0;
    for (const EdfGap& g : read->gaps)
        silence += g.seconds;
    // Ten records of 1 s with one gap of 2.5 s last 12.5 s, the length the streams play, up to
    // rounding to whole samples.
    info.seconds = double(fileLayout.records) * fileLayout.recordSeconds + silence;
    if (!read->gaps.empty()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "is discontinuous (%s): %zu gap%s, %.6g s in all, read "
                      "as silence",
                      info.format.c_str(), read->gaps.size(), read->gaps.size() == 1 ? "" : "s",
                      silence);
        // The path can be of any length, so it is added outside the fixed buffer.
        info.notices.push_back("'" + path + "' " + text);
    }
    layout->gaps = std::move(read->gaps);
    takeAnnotations(info, *read);
    // Moved only now: the channels and the duration above are worked out from fileLayout.
    layout->file = std::move(fileLayout);
    return std::unique_ptr<Record>(
        new DiscontinuousRecord(std::move(info), std::move(file), std::move(layout)));
}

} // namespace capture
