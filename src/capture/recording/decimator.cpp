#include "capture/recording/decimator.h"

#include <algorithm>
#include <cmath>
#include <samplerate.h>
#include <stdexcept>

namespace capture {

namespace {

constexpr int kConverter = SRC_SINC_FASTEST;
constexpr double kBandwidth = 0.8;   // of the output's Nyquist frequency, kConverter's
constexpr std::size_t kBlock = 8192; // input samples converted at a time
constexpr float kScale = 32768.0f;   // 16-bit full scale as libsamplerate's 1.0

} // namespace

struct Decimator::State {
    SRC_STATE* src = nullptr;
    ~State() { src_delete(src); }
};

Decimator::Decimator(int inputRate, int outputRate)
    : state(std::make_unique<State>()), ratio(double(outputRate) / inputRate),
      outputRate(outputRate), in(kBlock), converted(std::size_t(std::ceil(kBlock * ratio)) + 64)
{
    int error = 0;
    state->src = src_new(kConverter, 1, &error);
    if (!state->src)
        throw std::runtime_error(src_strerror(error));
}

Decimator::~Decimator() = default;

double Decimator::passband() const
{
    return kBandwidth * outputRate / 2;
}

void Decimator::push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out)
{
    while (count > 0) {
        const std::size_t n = std::min(count, in.size());
        for (std::size_t i = 0; i < n; ++i)
            in[i] = float(samples[i]) / kScale;
        run(n, false, out);
        samples += n;
        count -= n;
    }
}

void Decimator::finish(std::vector<std::int16_t>& out)
{
    run(0, true, out);
}

void Decimator::run(std::size_t inputCount, bool last, std::vector<std::int16_t>& out)
{
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = long(inputCount);
    data.src_ratio = ratio;
    data.end_of_input = last ? 1 : 0;
    for (;;) {
        data.data_out = converted.data();
        data.output_frames = long(converted.size());
        if (src_process(state->src, &data) != 0)
            return; // only for a ratio or buffer out of range, which this class never gives
        for (long i = 0; i < data.output_frames_gen; ++i) {
            const float value = std::nearbyint(converted[std::size_t(i)] * kScale);
            out.push_back(std::int16_t(std::clamp(value, -32768.0f, 32767.0f)));
        }
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        // Done once the input is used up and, at the end, nothing more comes out.
        if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
            return;
    }
}

} // namespace capture
