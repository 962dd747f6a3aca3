#include "capture/sources/filereader.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {

// Frames read from the file at a time, and samples the resampler writes at a time.
constexpr std::size_t kBlockFrames = 4096;
constexpr std::size_t kOutputBlock = 8192;

// Why a file of this type is not an audio file; empty for a regular file. A FIFO would
// block the opening until a writer came, and a device or socket streams without an end.
std::string notAFile(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "Is a directory.";
    const char* kind = S_ISFIFO(mode)   ? "a FIFO (named pipe)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return std::string("Is ") + kind + ": an audio file must be a regular file.";
}

// libsamplerate converts by ratios from 1/256 to 256.
constexpr double kMinRate = kSamplesPerSecond / 256.0;
constexpr double kMaxRate = kSamplesPerSecond * 256.0;

// Good enough for anything an electrocardiogram holds (80 dB, flat to 80% of the lower
// Nyquist frequency), and fast enough for an analysis of a 30-minute file at 360 Hz.
constexpr int kConverter = SRC_SINC_FASTEST;

// libsndfile reads 16-bit integers as floats divided by 32,768, so multiplying back gives
// the very integers again.
std::int16_t toSample(float v)
{
    return std::int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

} // namespace

struct FileReader::Impl {
    int fd = -1; // ours, closed after libsndfile's handle
    SNDFILE* file = nullptr;
    SRC_STATE* resampler = nullptr; // null when the file is at 44,100 Hz
    int channels = 1;
    int rate = 0;
    // 16-bit mono at 44,100 Hz, the capture format itself: read straight into the caller's
    // samples, with no conversion to float and back.
    bool direct = false;

    std::vector<float> frames; // one block of the file, interleaved
    std::vector<float> mono;   // the file's mono samples not yet resampled: [monoAt, monoEnd)
    std::size_t monoAt = 0, monoEnd = 0;
    std::vector<float> ready; // 44,100 Hz samples not yet read: [readyAt, readyEnd)
    std::size_t readyAt = 0, readyEnd = 0;

    std::string path;       // as given, for the messages
    sf_count_t length = 0;  // frames, as the file's header gives them (may be unknown)
    Status ended;           // why the file ended before its end, once it has
    bool fileEnded = false; // no frames left in the file
    bool drained = false;   // and none left in the resampler either
    std::uint64_t framesRead = 0;
    std::uint64_t samplesGiven = 0;

    ~Impl()
    {
        if (resampler)
            src_delete(resampler);
        if (file)
            sf_close(file);
        if (fd >= 0)
            ::close(fd);
    }

    // Writes the file's next block into out as mono; returns its frames, 0 at the end.
    std::size_t readMono(float* out)
    {
        if (fileEnded)
            return 0;
        const sf_count_t got = sf_readf_float(file, frames.data(), sf_count_t(kBlockFrames));
        const auto n = std::size_t(std::max<sf_count_t>(got, 0));
        framesRead += n;
        if (n < kBlockFrames)
            end();
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frames[i * std::size_t(channels) + std::size_t(c)];
            out[i] = channels == 1 ? sum : sum / float(channels);
        }
        return n;
    }

    // The file has no frames left: at its end, or at damage libsndfile could not decode
    // past (it then reports an error, or fewer frames than the header promised).
    void end()
    {
        fileEnded = true;
        const int error = sf_error(file);
        const bool cutShort =
            length > 0 && length != SF_COUNT_MAX && framesRead < std::uint64_t(length);
        if (error == SF_ERR_NO_ERROR && !cutShort)
            return;
        char where[96];
        const double at = double(framesRead) / double(rate);
        if (length > 0 && length != SF_COUNT_MAX)
            std::snprintf(where, sizeof where, "cannot be read past %.1f s (of %.1f s)", at,
                          double(length) / double(rate));
        else
            std::snprintf(where, sizeof where, "cannot be read past %.1f s", at);
        std::string why = error != SF_ERR_NO_ERROR ? sf_strerror(file) : "the file is cut short.";
        if (why.rfind("Error : ", 0) == 0)
            why.erase(0, 8);
        ended = Error{ErrorCode::Unreadable, "Audio file '" + path + "' " + where + ": " + why};
    }

    // The length the whole file gives at 44,100 Hz, once the file has ended.
    std::uint64_t finalLength() const
    {
        const auto r = std::uint64_t(rate);
        return (framesRead * kSamplesPerSecond + r / 2) / r;
    }

    // Makes more 44,100 Hz samples ready; false when there are none left.
    bool refill()
    {
        readyAt = readyEnd = 0;
        if (!resampler) {
            readyEnd = readMono(ready.data());
            return readyEnd > 0;
        }
        while (!drained && readyEnd == 0) {
            if (monoAt == monoEnd && !fileEnded) {
                monoAt = 0;
                monoEnd = readMono(mono.data());
            }
            SRC_DATA data{};
            data.data_in = mono.data() + monoAt;
            data.input_frames = long(monoEnd - monoAt);
            data.data_out = ready.data();
            data.output_frames = long(ready.size());
            data.src_ratio = double(kSamplesPerSecond) / rate;
            data.end_of_input = fileEnded ? 1 : 0;
            if (src_process(resampler, &data) != 0) {
                drained = true; // a converter fault ends the file here
                break;
            }
            monoAt += std::size_t(data.input_frames_used);
            readyEnd = std::size_t(data.output_frames_gen);
            if (readyEnd == 0 && fileEnded && monoAt == monoEnd)
                drained = true;
        }
        if (readyEnd > 0)
            return true;
        // The converter may end a sample or two short of the exact length: silence.
        const std::uint64_t length = finalLength();
        if (samplesGiven >= length)
            return false;
        readyEnd = std::size_t(std::min<std::uint64_t>(length - samplesGiven, ready.size()));
        std::fill_n(ready.begin(), readyEnd, 0.0f);
        return true;
    }
};

FileReader::FileReader(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

FileReader::~FileReader() = default;

Result<std::unique_ptr<FileReader>> FileReader::open(const std::string& path)
{
    auto fail = [](std::string reason) { return Error{ErrorCode::Unreadable, std::move(reason)}; };
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then
    // refused by its type, as is whatever else took the name since it was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A directory cannot be opened for reading everywhere: say what it is all the same.
        struct stat st {};
        const int openError = errno;
        if (::stat(path.c_str(), &st) == 0 && !notAFile(st.st_mode).empty())
            return fail(notAFile(st.st_mode));
        return fail(std::string(std::strerror(openError)) + ".");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !notAFile(st.st_mode).empty()) {
        const std::string why = notAFile(st.st_mode);
        ::close(fd);
        return fail(why.empty() ? std::string(std::strerror(errno)) + "." : why);
    }
    // Reads of a regular file never wait anyway; libsndfile expects a blocking descriptor.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->path = path;
    SF_INFO info{};
    impl->file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!impl->file)
        return fail(sf_strerror(nullptr));
    if (info.channels < 1)
        return fail("The file has no channels.");
    if (!(info.samplerate >= kMinRate && info.samplerate <= kMaxRate))
        return fail("Its sample rate of " + std::to_string(info.samplerate) +
                    " Hz cannot be converted to 44,100 Hz.");
    impl->channels = info.channels;
    impl->rate = info.samplerate;
    impl->length = info.frames;
    impl->frames.resize(kBlockFrames * std::size_t(info.channels));

    impl->direct = info.channels == 1 && impl->rate == int(kSamplesPerSecond) &&
                   (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (impl->rate == int(kSamplesPerSecond)) {
        impl->ready.resize(kBlockFrames);
    } else {
        int err = 0;
        impl->resampler = src_new(kConverter, 1, &err);
        if (!impl->resampler)
            return fail(std::string("libsamplerate: ") + src_strerror(err));
        impl->mono.resize(kBlockFrames);
        impl->ready.resize(kOutputBlock);
    }
    return std::unique_ptr<FileReader>(new FileReader(std::move(impl)));
}

std::size_t FileReader::read(std::int16_t* out, std::size_t count)
{
    Impl& d = *impl;
    std::size_t n = 0;
    if (d.direct) {
        while (n < count && !d.fileEnded) {
            const auto asked = sf_count_t(count - n);
            const sf_count_t got = sf_read_short(d.file, out + n, asked);
            if (got > 0) {
                n += std::size_t(got);
                d.framesRead += std::uint64_t(got);
            }
            if (got < asked)
                d.end(); // at once: libsndfile's error is the one of this read
        }
        d.samplesGiven += n;
        return n;
    }
    while (n < count) {
        if (d.readyAt == d.readyEnd && !d.refill())
            break;
        std::size_t k = std::min(count - n, d.readyEnd - d.readyAt);
        if (d.resampler && d.fileEnded) {
            // Past the exact length the converter's tail is cut off.
            const std::uint64_t length = d.finalLength();
            k = std::size_t(std::min<std::uint64_t>(k, length - std::min(length, d.samplesGiven)));
            if (k == 0) {
                d.readyAt = d.readyEnd;
                d.drained = true;
                break;
            }
        }
        for (std::size_t i = 0; i < k; ++i)
            out[n + i] = toSample(d.ready[d.readyAt + i]);
        d.readyAt += k;
        d.samplesGiven += k;
        n += k;
    }
    return n;
}

Status FileReader::endStatus() const
{
    return impl->ended;
}

} // namespace capture
