#include "capture/sources/ecgsynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace capture {
namespace {

constexpr double kRate = 44100;

struct Wave {
    double offset; // s from the R wave
    double amplitude;
    double width;         // s
    bool followsInterval; // offset scaled by the square root of the beat interval
};
// Lead II-like shape, in units of the R wave's height.
constexpr Wave kWaves[] = {
    {-0.20, 0.12, 0.025, false},   // P
    {-0.028, -0.10, 0.008, false}, // Q
    {0.0, 1.0, 0.010, false},      // R
    {0.030, -0.22, 0.010, false},  // S
    {0.26, 0.28, 0.045, true},     // T, later in a slower rhythm (Bazett)
};
// R wave at 75% of full scale: averaged over a graph column at the usual graph times its
// column value is about 0.7 of the graph's half-height, above the monitor's starting
// trigger level (.5), so the first sweep already shows the beats.
constexpr double kPeak = 0.75;
constexpr double kNoise = 0.004;
constexpr double kWander = 0.02;
constexpr double kBreathing = 0.008; // of the interval: a rate that moves under 1 per minute
constexpr double kJitter = 0.004;    // of the interval, either way
constexpr double kBumpReach = 6;     // widths; beyond, a bump is below 2e-8 of its height

// The wander runs at 0.15 Hz: one turn every 294,000 samples. Its oscillator is set
// afresh from sin and cos every kAnchorEvery samples, before rounding errors can add up.
constexpr std::uint64_t kWanderPeriod = 294000;
static_assert(kWanderPeriod * 15 == std::uint64_t(kRate) * 100);
constexpr std::uint64_t kAnchorEvery = 4096;
// Samples are made in chunks that end on multiples of kChunk (a divisor of kAnchorEvery),
// so that they are the same however the caller splits its reads.
constexpr std::size_t kChunk = 256;
static_assert(kAnchorEvery % kChunk == 0);

// At the highest rate: the earliest start of the shape before the R wave (the P wave) and
// its latest end after it (the T wave, at 0.26 x sqrt(60 / 300) s, rounded up), in s.
constexpr double kLeadSeconds = 0.20 + kBumpReach * 0.025;
constexpr double kTailAtMaxRate = 0.26 * 0.4473 + kBumpReach * 0.045;

double heldRate(double beatsPerMinute)
{
    if (std::isnan(beatsPerMinute))
        return 72;
    return std::clamp(beatsPerMinute, EcgSynth::kMinBeatsPerMinute, EcgSynth::kMaxBeatsPerMinute);
}

// The noise: the sum of four uniform 16-bit numbers (Irwin-Hall), all four from one
// output of SplitMix64 (a full 64-bit period, and cheap). Its mean and standard deviation
// (sqrt(4 x (65536^2 - 1) / 12)) scale it to the standard normal's, which it resembles
// closely enough for noise, within +-3.5 deviations.
constexpr std::uint64_t kSplitMixStep = 0x9E3779B97F4A7C15u;
constexpr double kUniformsMean = 2 * 65535.0;
constexpr double kUniformsDeviation = 37837.22723720648;

} // namespace

EcgSynth::EcgSynth(double beatsPerMinute, std::uint32_t seed)
    : bpm(heldRate(beatsPerMinute)), random(seed),
      noiseState(0x2545F4914F6CDD1Du ^ (std::uint64_t(seed) * kSplitMixStep))
{
    static_assert(int((kLeadSeconds + kTailAtMaxRate + kChunk / kRate) /
                      (60 / kMaxBeatsPerMinute * (1 - kBreathing - kJitter))) +
                          2 <=
                      kMaxBeats,
                  "beats[] too small for the fastest rate");

    // One beat, sampled around an R wave at sample shapeLead.
    const double tScale = std::sqrt(60.0 / bpm);
    double lead = 0;
    double tail = 0;
    for (const Wave& w : kWaves) {
        const double at = w.followsInterval ? w.offset * tScale : w.offset;
        lead = std::max(lead, kBumpReach * w.width - at);
        tail = std::max(tail, at + kBumpReach * w.width);
    }
    shapeLead = std::int64_t(std::ceil(lead * kRate));
    shape.resize(std::size_t(shapeLead + std::int64_t(std::ceil(tail * kRate)) + 1));
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const double t = double(std::int64_t(k) - shapeLead) / kRate;
        double v = 0;
        for (const Wave& w : kWaves) {
            const double at = w.followsInterval ? w.offset * tScale : w.offset;
            const double x = (t - at) / w.width;
            if (std::abs(x) <= kBumpReach)
                v += w.amplitude * std::exp(-0.5 * x * x);
        }
        shape[k] = float(kPeak * v);
    }

    // The first R wave comes 0.4 s in, so the recording starts on a calm baseline.
    nextBeat = 0.4;
}

// Keeps beats[] holding every R wave whose shape reaches from `position` to `end`, and
// the first one after.
void EcgSynth::scheduleBeatsUntil(std::int64_t end)
{
    const auto length = std::int64_t(shape.size());
    int old = 0;
    while (old < beatCount && beats[old] - shapeLead + length <= std::int64_t(position))
        ++old;
    if (old > 0) {
        std::copy(beats + old, beats + beatCount, beats);
        beatCount -= old;
    }
    while (beatCount < kMaxBeats && (beatCount == 0 || beats[beatCount - 1] - shapeLead < end)) {
        // Each R wave on the nearest sample: no sound card resolves it any finer.
        beats[beatCount++] = std::llround(nextBeat * kRate);
        std::uniform_real_distribution<double> jitter(-kJitter, kJitter);
        // Breathing (0.25 Hz) stretches and shortens the interval a little.
        const double mean = 60.0 / bpm;
        const double breathing = kBreathing * std::sin(2 * std::numbers::pi * 0.25 * nextBeat);
        nextBeat += mean * (1 + breathing + jitter(random));
    }
}

void EcgSynth::anchorWander()
{
    const double phase =
        2 * std::numbers::pi * double(position % kWanderPeriod) / double(kWanderPeriod);
    wanderSin = std::sin(phase);
    wanderCos = std::cos(phase);
}

void EcgSynth::generate(std::int16_t* out, std::size_t count)
{
    static const double stepSin = std::sin(2 * std::numbers::pi / double(kWanderPeriod));
    static const double stepCos = std::cos(2 * std::numbers::pi / double(kWanderPeriod));
    const float* const beat = shape.data();
    const auto length = std::int64_t(shape.size());

    double sum[kChunk];
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk - std::size_t(position % kChunk));
        const auto first = std::int64_t(position);
        const std::int64_t end = first + std::int64_t(n);
        if (position % kAnchorEvery == 0)
            anchorWander();
        scheduleBeatsUntil(end);

        // Wander and noise, written out in the loop: this is the demo's innermost work, and
        // unoptimised builds call every helper.
        double sine = wanderSin;
        double cosine = wanderCos;
        std::uint64_t state = noiseState;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t z = (state += kSplitMixStep);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            z ^= z >> 31;
            const auto uniforms =
                double((z & 0xFFFF) + ((z >> 16) & 0xFFFF) + ((z >> 32) & 0xFFFF) + (z >> 48));
            sum[i] = kWander * sine + kNoise / kUniformsDeviation * (uniforms - kUniformsMean);
            const double next = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = next;
        }
        wanderSin = sine;
        wanderCos = cosine;
        noiseState = state;
        for (int b = 0; b < beatCount; ++b) {
            const std::int64_t start = beats[b] - shapeLead; // sample of beat[0]
            const std::int64_t from = std::max(first, start);
            const std::int64_t to = std::min(end, start + length);
            for (std::int64_t k = from; k < to; ++k)
                sum[k - first] += double(beat[k - start]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Rounded half away from zero and held to the 16-bit range, without a call per
            // sample (the demo runs for hours in unoptimised test builds too).
            const double v = sum[i] * 32767;
            const double held = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
            out[i] = std::int16_t(held < 0 ? held - 0.5 : held + 0.5);
        }

        position += n;
        out += n;
        count -= n;
    }
}

} // namespace capture
