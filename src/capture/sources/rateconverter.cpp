#include "capture/sources/rateconverter.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// A slow input is brought by the sinc converter to 44,100 / k Hz, at least kAbove times
// its own rate, k from 2 to kMostSteps, then interpolated linearly (see the header).
constexpr double kAbove = 3.0;
constexpr std::size_t kMostSteps = 64;

// The largest input taken as it is, in full scales (see pullInput).
constexpr float kHeadroom = 16.0f;

// One libsamplerate converter, pulling its input from the stage before it.
class Stage {
public:
    Stage(SRC_STATE* state, double ratio, RateConverter::Pull pull)
        : state(state), ratio(ratio), pull(std::move(pull)), in(kBlockFrames)
    {
    }
    Stage(Stage&& other) noexcept
        : state(std::exchange(other.state, nullptr)), ratio(other.ratio),
          pull(std::move(other.pull)), in(std::move(other.in)), inAt(other.inAt),
          inEnd(other.inEnd), inputEnded(other.inputEnded), drained(other.drained)
    {
    }
    Stage& operator=(Stage&&) = delete;
    ~Stage()
    {
        if (state)
            src_delete(state);
    }

    // Up to capacity converted frames; 0 once the input has ended and the converter has
    // given all it holds (or failed, which ends the input there).
    std::size_t read(float* out, std::size_t capacity)
    {
        while (!drained) {
            if (inAt == inEnd && !inputEnded) {
                inAt = 0;
                inEnd = std::min(pull(in.data(), in.size()), in.size());
                inputEnded = inEnd == 0;
            }
            SRC_DATA data{};
            data.data_in = in.data() + inAt;
            data.input_frames = long(inEnd - inAt);
            data.data_out = out;
            data.output_frames = long(capacity);
            data.src_ratio = ratio;
            data.end_of_input = inputEnded ? 1 : 0;
            if (src_process(state, &data) != 0) {
                drained = true;
                break;
            }
            inAt += std::size_t(data.input_frames_used);
            if (data.output_frames_gen > 0)
                return std::size_t(data.output_frames_gen);
            if (inputEnded && inAt == inEnd)
                drained = true;
        }
        return 0;
    }

private:
    SRC_STATE* state;
    double ratio;
    RateConverter::Pull pull;
    std::vector<float> in; // input frames not yet converted: [inAt, inEnd)
    std::size_t inAt = 0, inEnd = 0;
    bool inputEnded = false;
    bool drained = false;
};

// The sample of a float with full scale at +-1: x 32,768, rounded, clipped. Its input has
// passed pullInput, so it is never a NaN (which passes any clamp as it is, and made an
// integer is undefined).
std::int16_t floatToSample(float v)
{
    // Integers read as floats divided by 32,768 give back the very integers. Rounded to
    // the nearest, a tie to even, as lrint() does, but inline: adding and taking away
    // 1.5 x 2^23 leaves a float of this range rounded to a whole number.
    constexpr float kRound = 12582912.0f;
    const float x = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
    return std::int16_t((x + kRound) - kRound);
}

} // namespace

struct RateConverter::Impl {
    Pull pull; // the input itself
    double rate = 0;
    bool isLinear = false;
    // The converters from the input's rate to 44,100 Hz, first to last; none at 44,100 Hz.
    std::vector<Stage> stages;

    std::vector<float> ready; // 44,100 Hz samples not yet read: [readyAt, readyEnd)
    std::size_t readyAt = 0, readyEnd = 0;

    bool inputEnded = false;
    std::uint64_t framesRead = 0;
    std::uint64_t samplesGiven = 0;
    float held = 0; // the last sample made

    // Linear interpolation by `steps` from the sinc converter's output (1 for none), in
    // sample units with 16 bits of fraction: each new value x gives the `steps` samples
    // from the previous one up to just before x. The values are clipped to full scale
    // before, not after.
    std::size_t steps = 1;
    std::vector<float> mid;            // the sinc converter's output, a block at a time
    std::vector<std::int16_t> stepped; // samples made, not yet read: [steppedAt, steppedEnd)
    std::size_t steppedAt = 0, steppedEnd = 0;
    bool started = false;
    std::int64_t previous = 0; // the last value in sample units, x 65,536

    // Makes more interpolated samples ready; false when there are none left.
    bool refillStepped()
    {
        steppedAt = steppedEnd = 0;
        while (steppedEnd == 0) {
            const std::size_t got = stages.back().read(mid.data(), mid.size());
            if (got == 0)
                break;
            const auto k = std::int64_t(steps);
            std::int16_t* out = stepped.data();
            std::size_t made = 0;
            std::int64_t from = previous;
            for (std::size_t i = 0; i < got; ++i) {
                // x 65,536 is exact for a float: a power of two.
                const float x = std::clamp(mid[i] * 32768.0f, -32768.0f, 32767.0f);
                const auto to = std::int64_t(x * 65536.0f);
                if (started || i > 0) {
                    const std::int64_t slope = (to - from) / k;
                    std::int64_t at = from + 32768; // rounds the shift to the nearest
                    for (std::int64_t j = 0; j < k; ++j, at += slope)
                        out[made + std::size_t(j)] = std::int16_t(at >> 16);
                    made += std::size_t(k);
                }
                from = to;
            }
            started = true;
            previous = from;
            steppedEnd = made;
        }
        if (steppedEnd > 0)
            return true;
        const std::uint64_t length = finalLength();
        if (samplesGiven >= length)
            return false;
        steppedEnd = std::size_t(std::min<std::uint64_t>(length - samplesGiven, stepped.size()));
        std::fill_n(stepped.begin(), steppedEnd, std::int16_t((previous + 32768) >> 16));
        return true;
    }

    std::size_t readStepped(std::int16_t* out, std::size_t count)
    {
        std::size_t n = 0;
        while (n < count) {
            if (steppedAt == steppedEnd && !refillStepped())
                break;
            std::size_t k = std::min(count - n, steppedEnd - steppedAt);
            if (inputEnded) {
                // Past the exact length the tail is cut off.
                const std::uint64_t length = finalLength();
                k = std::size_t(
                    std::min<std::uint64_t>(k, length - std::min(length, samplesGiven)));
                if (k == 0) {
                    steppedAt = steppedEnd;
                    break;
                }
            }
            std::copy_n(stepped.begin() + std::ptrdiff_t(steppedAt), k, out + n);
            steppedAt += k;
            samplesGiven += k;
            n += k;
        }
        return n;
    }

    // The input's frames, counted; its end noted.
    std::size_t pullInput(float* out, std::size_t capacity)
    {
        if (inputEnded)
            return 0;
        const std::size_t n = std::min(pull(out, capacity), capacity);
        // A damaged float file may hold NaNs, infinities or values near the float's limit.
        // Filtered, they spread to their neighbours as NaNs (an infinity minus an
        // infinity), and a NaN made an integer is undefined. A NaN reads as silence and
        // the rest is held to kHeadroom times full scale, far above any real overshoot,
        // so that no sum of the filters can overflow.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = std::isnan(out[i]) ? 0.0f : std::clamp(out[i], -kHeadroom, kHeadroom);
        framesRead += n;
        inputEnded = n == 0;
        return n;
    }

    // The length the whole input gives at 44,100 Hz, once it has ended.
    std::uint64_t finalLength() const
    {
        return std::uint64_t(std::llround(double(framesRead) * kSamplesPerSecond / rate));
    }

    // Makes more 44,100 Hz samples ready; false when there are none left.
    bool refill()
    {
        readyAt = readyEnd = 0;
        if (stages.empty()) {
            readyEnd = pullInput(ready.data(), ready.size());
            return readyEnd > 0;
        }
        while (readyAt == readyEnd) {
            readyAt = 0;
            readyEnd = stages.back().read(ready.data(), ready.size());
            if (readyEnd == 0)
                break;
        }
        if (readyAt < readyEnd) {
            held = ready[readyEnd - 1];
            return true;
        }
        // The converter may end a sample or two short of the exact length: the last value,
        // held.
        const std::uint64_t length = finalLength();
        if (samplesGiven >= length)
            return false;
        readyAt = 0;
        readyEnd = std::size_t(std::min<std::uint64_t>(length - samplesGiven, ready.size()));
        std::fill_n(ready.begin(), readyEnd, held);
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
    Impl* d = impl.get();
    RateConverter::Pull source = [d](float* out, std::size_t n) { return d->pullInput(out, n); };
    auto addStage = [&](int converter, double from, double to) -> Status {
        int err = 0;
        SRC_STATE* state = src_new(converter, 1, &err);
        if (!state)
            return fail(std::string("libsamplerate: ") + src_strerror(err));
        d->stages.emplace_back(state, to / from, std::move(source));
        Stage* stage = &d->stages.back();
        source = [stage](float* out, std::size_t n) { return stage->read(out, n); };
        return {};
    };
    // One stage: its address stays put.
    impl->stages.reserve(1);
    Status made;
    if (rate != double(kSamplesPerSecond)) {
        const auto steps = std::min(kMostSteps, std::size_t(kSamplesPerSecond / (kAbove * rate)));
        impl->isLinear = steps >= 2;
        if (!impl->isLinear) {
            made = addStage(SRC_SINC_FASTEST, rate, kSamplesPerSecond);
        } else {
            impl->steps = steps;
            made = addStage(SRC_SINC_FASTEST, rate, kSamplesPerSecond / double(steps));
            impl->mid.resize(kOutputBlock / steps);
            impl->stepped.resize(impl->mid.size() * steps);
        }
    }
    if (!made)
        return made.error();
    impl->ready.resize(impl->stages.empty() ? kBlockFrames : kOutputBlock);
    return RateConverter(std::move(impl));
}

std::size_t RateConverter::read(std::int16_t* out, std::size_t count)
{
    Impl& d = *impl;
    if (d.steps > 1)
        return d.readStepped(out, count);
    std::size_t n = 0;
    while (n < count) {
        if (d.readyAt == d.readyEnd && !d.refill())
            break;
        std::size_t k = std::min(count - n, d.readyEnd - d.readyAt);
        if (!d.stages.empty() && d.inputEnded) {
            // Past the exact length the converter's tail is cut off.
            const std::uint64_t length = d.finalLength();
            k = std::size_t(std::min<std::uint64_t>(k, length - std::min(length, d.samplesGiven)));
            if (k == 0) {
                d.readyAt = d.readyEnd;
                break;
            }
        }
        const float* from = d.ready.data() + d.readyAt;
        std::int16_t* to = out + n;
        for (std::size_t i = 0; i < k; ++i)
            to[i] = floatToSample(from[i]);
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
