#include "capture/convert/edfwriter.h"

#include "capture/convert/outputfile.h"
#include "capture/edf/edflock.h"
#include "capture/edf/edfrecord.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <edflib.h>
#include <limits>
#include <mutex>
#include <vector>

namespace capture {

namespace {

constexpr int kMostSignals = 512;
constexpr std::size_t kMostRecordBytes = 10 * 1024 * 1024; // libedf's bound
constexpr int kMostAnnotationSignals = 64;                 // each holds one a data record
constexpr std::size_t kAnnotationText = 40;                // the most libedf writes
constexpr int kDigitalMin = -32768, kDigitalMax = 32767;

struct Signal {
    int samples = 0; // in a data record
    double physMin = 0, physMax = 0;
    std::unique_ptr<ChannelStream> stream;
    double last = 0; // the last value that was a number
    bool ended = false;
};

// The physical range: the header's, widened to every value the channel holds.
Status rangeOf(Record& record, const ChannelInfo& c, Signal& s, const std::string& output)
{
    double low = std::numeric_limits<double>::infinity(), high = -low;
    if (std::isfinite(c.physMin) && std::isfinite(c.physMax) && c.physMin < c.physMax) {
        low = c.physMin;
        high = c.physMax;
    }
    auto stream = record.openChannel(c.number);
    if (!stream)
        return stream.error();
    std::vector<double> block(1 << 16);
    for (;;) {
        const std::size_t got = (*stream)->read(block.data(), block.size());
        for (std::size_t i = 0; i < got; ++i)
            if (std::isfinite(block[i])) {
                low = std::min(low, block[i]);
                high = std::max(high, block[i]);
            }
        if (got < block.size())
            break;
    }
    if (Status end = (*stream)->endStatus(); !end)
        return end;
    if (!(low <= high)) {
        low = -1;
        high = 1;
    } else if (low == high) {
        low -= 1;
        high += 1;
    }
    // EDF keeps each in 8 characters: outward to the finest that fits.
    auto fitted = [](double x, bool down, double& out) {
        for (int decimals = 7; decimals >= 0; --decimals) {
            const double scale = std::pow(10.0, decimals);
            const double y = (down ? std::floor(x * scale) : std::ceil(x * scale)) / scale;
            char text[64];
            if (std::snprintf(text, sizeof text, "%.*f", decimals, y) <= 8) {
                out = std::strtod(text, nullptr);
                return true;
            }
        }
        return false;
    };
    if (!fitted(low, true, s.physMin) || !fitted(high, false, s.physMax) ||
        !(s.physMin < s.physMax))
        return OutputFile::failure(output, "channel " + std::to_string(c.number) +
                                               "'s values are beyond what EDF's header holds.");
    return {};
}

// A data record's duration in libedf's units of 10 us: 1 s where every channel has a
// whole number of samples in it (and it is not too large), else a fraction of a second
// or a whole number of them up to 60 s that gives every channel a whole number; 0 for
// none.
long long recordDuration(const std::vector<ChannelInfo>& channels)
{
    auto fits = [&channels](double seconds) {
        double bytes = 0;
        for (const ChannelInfo& c : channels) {
            const double n = c.rate * seconds;
            if (std::abs(n - std::round(n)) > 1e-6 * std::max(1.0, n) || std::round(n) < 1)
                return false;
            bytes += 2 * std::round(n);
        }
        return bytes <= double(kMostRecordBytes);
    };
    std::vector<long long> tried = {100000};
    for (long long k = 2; k <= 1000; ++k)
        if (100000 % k == 0)
            tried.push_back(100000 / k);
    for (long long s = 2; s <= 60; ++s)
        tried.push_back(s * 100000);
    for (const long long units : tried)
        if (fits(double(units) / 100000))
            return units;
    return 0;
}

// Cut at a character's start.
std::string cutText(const std::string& text)
{
    std::string cut = text.substr(0, kAnnotationText);
    while (cut.size() < text.size() && !cut.empty() &&
           (static_cast<unsigned char>(text[cut.size()]) & 0xC0) == 0x80)
        cut.pop_back();
    return cut;
}

class Writer {
public:
    explicit Writer(const std::string& output) : output(output) {}
    ~Writer()
    {
        if (handle >= 0) {
            const std::lock_guard lock(edflibLock());
            edfclose_file(handle);
        }
    }

    Error fail(const std::string& why) const { return OutputFile::failure(output, why); }

    Status write(Record& record, const std::string& path);

private:
    const std::string& output;
    int handle = -1;
};

Status Writer::write(Record& record, const std::string& path)
{
    const std::vector<ChannelInfo>& channels = record.channels();
    if (channels.empty() || int(channels.size()) > kMostSignals)
        return fail("EDF+ is written here for 1 to " + std::to_string(kMostSignals) +
                    " channels, and the record has " + std::to_string(channels.size()) + ".");
    const long long units = recordDuration(channels);
    if (units == 0)
        return fail("its channels' rates give no data record of up to 60 s a whole number of "
                    "every channel's samples.");
    const double seconds = double(units) / 100000;
    std::vector<Signal> signals(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (Status range = rangeOf(record, channels[i], signals[i], output); !range)
            return range;
        signals[i].samples = int(std::lround(channels[i].rate * seconds));
    }
    const std::vector<RecordAnnotation> annotations = record.annotations();
    const double expected = std::max(1.0, std::ceil(record.seconds() / seconds));
    const int annotationSignals = std::clamp(
        int(std::ceil(double(annotations.size()) / expected)) + 1, 1, kMostAnnotationSignals);

    {
        const std::lock_guard lock(edflibLock());
        errno = 0;
        handle =
            edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, int(channels.size()));
    }
    if (handle < 0)
        return fail(errno ? std::string(std::strerror(errno)) + "."
                          : "libedf cannot write it (error " + std::to_string(handle) + ").");
    bool ok = edf_set_datarecord_duration(handle, int(units)) == 0 &&
              edf_set_number_of_annotation_signals(handle, annotationSignals) == 0;
    for (std::size_t i = 0; i < channels.size() && ok; ++i) {
        const int n = int(i);
        const ChannelInfo& c = channels[i];
        ok = edf_set_samplefrequency(handle, n, signals[i].samples) == 0 &&
             edf_set_physical_minimum(handle, n, signals[i].physMin) == 0 &&
             edf_set_physical_maximum(handle, n, signals[i].physMax) == 0 &&
             edf_set_digital_minimum(handle, n, kDigitalMin) == 0 &&
             edf_set_digital_maximum(handle, n, kDigitalMax) == 0 &&
             edf_set_label(handle, n, c.label.c_str()) == 0 &&
             edf_set_physical_dimension(handle, n, c.unit.c_str()) == 0;
    }
    if (!ok)
        return fail("libedf refused the channels' settings.");

    for (std::size_t i = 0; i < channels.size(); ++i) {
        auto stream = record.openChannel(channels[i].number);
        if (!stream)
            return stream.error();
        signals[i].stream = std::move(stream).value();
        signals[i].last = std::clamp(0.0, signals[i].physMin, signals[i].physMax);
    }
    std::vector<int> digital;
    long long written = 0;
    for (;;) {
        bool any = false;
        std::vector<std::vector<double>> blocks(signals.size());
        for (std::size_t i = 0; i < signals.size(); ++i) {
            Signal& s = signals[i];
            std::vector<double>& b = blocks[i];
            b.assign(std::size_t(s.samples), s.last);
            const std::size_t got = s.ended ? 0 : s.stream->read(b.data(), b.size());
            if (got < b.size() && !s.ended) {
                s.ended = true;
                if (Status end = s.stream->endStatus(); !end)
                    return end;
            }
            any = any || got > 0;
            for (std::size_t k = 0; k < b.size(); ++k) {
                if (k < got && std::isfinite(b[k]))
                    s.last = b[k];
                b[k] = s.last;
            }
        }
        if (!any && written > 0)
            break;
        for (std::size_t i = 0; i < signals.size(); ++i) {
            // Rounded to the nearest step (libedf's own conversion truncates).
            const Signal& s = signals[i];
            const double perStep = double(kDigitalMax - kDigitalMin) / (s.physMax - s.physMin);
            digital.resize(blocks[i].size());
            for (std::size_t k = 0; k < digital.size(); ++k)
                digital[k] = int(std::clamp<double>(
                    std::round((blocks[i][k] - s.physMin) * perStep) + kDigitalMin, kDigitalMin,
                    kDigitalMax));
            errno = 0;
            if (edfwrite_digital_samples(handle, digital.data()) != 0)
                return fail(errno ? std::string(std::strerror(errno)) + "."
                                  : "libedf could not write data record " +
                                        std::to_string(written + 1) + ".");
        }
        ++written;
        if (!any)
            break;
    }
    std::size_t kept = 0;
    for (const RecordAnnotation& a : annotations) {
        if (!std::isfinite(a.onset) || a.text.empty())
            continue;
        const long long onset = std::llround(std::max(0.0, a.onset) * 10000);
        if (edfwrite_annotation_utf8(handle, onset, -1, cutText(a.text).c_str()) != 0)
            return fail("libedf could not take annotation " + std::to_string(kept + 1) + ".");
        ++kept;
    }
    int closed;
    {
        const std::lock_guard lock(edflibLock());
        errno = 0;
        closed = edfclose_file(handle);
        handle = -1;
    }
    const int cause = errno;
    // libedf does not always say when a write failed: the file, read back, does.
    auto back = openEdfRecord(path);
    if (closed != 0 || !back || (*back)->channels().size() != channels.size() ||
        (*back)->annotations().size() != kept)
        return fail(cause   ? std::string(std::strerror(cause)) + "."
                    : !back ? "it does not read back: " + back.error().reason
                            : "it does not read back whole (more annotations than its data "
                              "records hold?).");
    return {};
}

} // namespace

Status writeEdfPlus(Record& record, const std::string& output)
{
    if (Status same = notTheInput(record.path(), output); !same)
        return same;
    auto file = OutputFile::create(output, false);
    if (!file)
        return file.error();
    Writer writer(output);
    if (Status done = writer.write(record, file->path()); !done)
        return done;
    return file->commit();
}

} // namespace capture
