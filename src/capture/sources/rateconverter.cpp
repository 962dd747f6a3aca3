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

// Inputs slower than a sixteenth of 44,100 Hz are brought to it by the sinc converter,
// then interpolated linearly (see the header).
constexpr double kStepRate = kSamplesPerSecond / 16.0; // 2,756.25 Hz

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

} // namespace

std::int16_t floatToSample(float v)
{
    // Integers read as floats divided by 32,768 give back the very integers.
    return std::int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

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
    // libsamplerate's linear converter gives each input sample one input sample late (at
    // 16 x 2,756.25 Hz, 16 samples): so many of its first samples are dropped.
    std::size_t skip = 0;
    float held = 0; // the last sample made

    // The input's frames, counted; its end noted.
    std::size_t pullInput(float* out, std::size_t capacity)
    {
        if (inputEnded)
            return 0;
        const std::size_t n = std::min(pull(out, capacity), capacity);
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
            const std::size_t dropped = std::min(skip, readyEnd);
            readyAt = dropped;
            skip -= dropped;
        }
        if (readyAt < readyEnd) {
            held = ready[readyEnd - 1];
            return true;
        }
        // The converter may end a few samples short of the exact length (the linear one by
        // the samples its delay took): the last value, held.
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
    // Two stages at most: their addresses stay put.
    impl->stages.reserve(2);
    Status made;
    if (rate != double(kSamplesPerSecond)) {
        impl->isLinear = rate < kStepRate;
        if (!impl->isLinear) {
            made = addStage(SRC_SINC_FASTEST, rate, kSamplesPerSecond);
        } else {
            made = addStage(SRC_SINC_FASTEST, rate, kStepRate);
            if (made)
                made = addStage(SRC_LINEAR, kStepRate, kSamplesPerSecond);
            impl->skip = std::size_t(kSamplesPerSecond / kStepRate);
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
