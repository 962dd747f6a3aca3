#include "capture/sources/rateconverter.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <cmath>
#include <samplerate.h>
#include <string>
#include <vector>

namespace capture {

namespace {

// Frames pulled from the input at a time, and samples the converter writes at a time.
constexpr std::size_t kBlockFrames = 4096;
constexpr std::size_t kOutputBlock = 8192;

// libsamplerate converts by ratios from 1/256 to 256.
constexpr double kMinRate = kSamplesPerSecond / 256.0;
constexpr double kMaxRate = kSamplesPerSecond * 256.0;

// Inputs this much slower than 44,100 Hz are interpolated linearly (see the header).
constexpr double kLinearFrom = 4.0;

} // namespace

std::int16_t floatToSample(float v)
{
    // Integers read as floats divided by 32,768 give back the very integers.
    return std::int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

struct RateConverter::Impl {
    Pull pull;
    double rate = 0;
    SRC_STATE* resampler = nullptr; // null at 44,100 Hz
    bool isLinear = false;

    std::vector<float> mono; // input frames not yet converted: [monoAt, monoEnd)
    std::size_t monoAt = 0, monoEnd = 0;
    std::vector<float> ready; // 44,100 Hz samples not yet read: [readyAt, readyEnd)
    std::size_t readyAt = 0, readyEnd = 0;

    bool inputEnded = false;
    bool drained = false; // and nothing left in the converter either
    std::uint64_t framesRead = 0;
    std::uint64_t samplesGiven = 0;

    ~Impl()
    {
        if (resampler)
            src_delete(resampler);
    }

    std::size_t pullBlock(float* out)
    {
        if (inputEnded)
            return 0;
        const std::size_t n = std::min(pull(out, kBlockFrames), kBlockFrames);
        framesRead += n;
        if (n == 0)
            inputEnded = true;
        return n;
    }

    // The length the whole input gives at 44,100 Hz, once it has ended.
    std::uint64_t finalLength() const
    {
        const double exact = double(framesRead) * kSamplesPerSecond / rate;
        return std::uint64_t(std::llround(exact));
    }

    // Makes more 44,100 Hz samples ready; false when there are none left.
    bool refill()
    {
        readyAt = readyEnd = 0;
        if (!resampler) {
            readyEnd = pullBlock(ready.data());
            return readyEnd > 0;
        }
        while (!drained && readyEnd == 0) {
            if (monoAt == monoEnd && !inputEnded) {
                monoAt = 0;
                monoEnd = pullBlock(mono.data());
            }
            SRC_DATA data{};
            data.data_in = mono.data() + monoAt;
            data.input_frames = long(monoEnd - monoAt);
            data.data_out = ready.data();
            data.output_frames = long(ready.size());
            data.src_ratio = double(kSamplesPerSecond) / rate;
            data.end_of_input = inputEnded ? 1 : 0;
            if (src_process(resampler, &data) != 0) {
                drained = true; // a converter fault ends the input here
                break;
            }
            monoAt += std::size_t(data.input_frames_used);
            readyEnd = std::size_t(data.output_frames_gen);
            if (readyEnd == 0 && inputEnded && monoAt == monoEnd)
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

RateConverter::RateConverter(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
RateConverter::RateConverter(RateConverter&&) noexcept = default;
RateConverter& RateConverter::operator=(RateConverter&&) noexcept = default;
RateConverter::~RateConverter() = default;

Result<RateConverter> RateConverter::make(double rate, Pull pull)
{
    auto fail = [](std::string reason) { return Error{ErrorCode::Unreadable, std::move(reason)}; };
    if (!(rate >= kMinRate && rate <= kMaxRate)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", rate);
        return fail(std::string("Its sample rate of ") + text +
                    " Hz cannot be converted to 44,100 Hz.");
    }
    auto impl = std::make_unique<Impl>();
    impl->pull = std::move(pull);
    impl->rate = rate;
    if (rate == double(kSamplesPerSecond)) {
        impl->ready.resize(kBlockFrames);
    } else {
        impl->isLinear = double(kSamplesPerSecond) / rate >= kLinearFrom;
        int err = 0;
        impl->resampler = src_new(impl->isLinear ? SRC_LINEAR : SRC_SINC_FASTEST, 1, &err);
        if (!impl->resampler)
            return fail(std::string("libsamplerate: ") + src_strerror(err));
        impl->mono.resize(kBlockFrames);
        impl->ready.resize(kOutputBlock);
    }
    return RateConverter(std::move(impl));
}

std::size_t RateConverter::read(std::int16_t* out, std::size_t count)
{
    Impl& d = *impl;
    std::size_t n = 0;
    while (n < count) {
        if (d.readyAt == d.readyEnd && !d.refill())
            break;
        std::size_t k = std::min(count - n, d.readyEnd - d.readyAt);
        if (d.resampler && d.inputEnded) {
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
            out[n + i] = floatToSample(d.ready[d.readyAt + i]);
        d.readyAt += k;
        d.samplesGiven += k;
        n += k;
    }
    return n;
}

std::uint64_t RateConverter::framesRead() const
{
    return impl->framesRead;
}

bool RateConverter::linear() const
{
    return impl->isLinear;
}

} // namespace capture
