#include "capture/records/workingrate.h"

#include <algorithm>
#include <memory>
#include <samplerate.h>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture {

namespace {

// Input values taken at a time, and values at 3 times the output rate.
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kFineBlock = 8192;

// The decimator by 3: three moving sums of 3, as one filter; its taps sum to 27.
constexpr float kTaps[7] = {1, 3, 6, 7, 6, 3, 1};
constexpr float kTapsSum = 27;

// Values at 3 times the output rate as their three phases: the buffer's value i in plane
// i % 3 at slot i / 3, so that the decimator's taps, 3 apart, lie side by side in memory
// and its outputs can be taken several at once. Never cleared: each value is written
// before it is read.
struct Phases {
    static constexpr std::size_t kSlots = kFineBlock / 3 + 8;
    static constexpr std::size_t kValues = 3 * kSlots;
    std::unique_ptr<float[]> data = std::make_unique_for_overwrite<float[]>(kValues);

    float* plane(std::size_t r) { return data.get() + r * kSlots; }
    float& operator[](std::size_t i) { return data[i % 3 * kSlots + i / 3]; }
};

// m outputs of the decimator, the first centred on the buffer's value 3 t: the taps' sum
// as one expression in this order, over their 27, then scaled and clamped as `output`
// says, in the same pass.
void decimate(Phases& fine, std::size_t t, std::size_t m, WorkingRate::Output output,
              float* __restrict out)
{
    const float* __restrict p0 = fine.plane(0) + t;
    const float* __restrict p1 = fine.plane(1) + t;
    const float* __restrict p2 = fine.plane(2) + t;
    std::size_t k = 0;
#if defined(__SSE2__)
    // Four outputs at a time, each lane the same steps in the same order as one alone; the
    // clamp as std::clamp's comparisons make it (the value itself where neither holds, so
    // a NaN stays one).
    const __m128 gain = _mm_set1_ps(output.gain), low = _mm_set1_ps(output.low),
                 high = _mm_set1_ps(output.high);
    const __m128 three = _mm_set1_ps(3), six = _mm_set1_ps(6), seven = _mm_set1_ps(7),
                 sum = _mm_set1_ps(kTapsSum);
    for (; k + 4 <= m; k += 4) {
        const auto at = [k](const float* p, std::ptrdiff_t d) {
            return _mm_loadu_ps(p + std::ptrdiff_t(k) + d);
        };
        __m128 v = _mm_add_ps(at(p0, -1), at(p0, 1));
        v = _mm_add_ps(v, _mm_mul_ps(three, _mm_add_ps(at(p1, -1), at(p2, 0))));
        v = _mm_add_ps(v, _mm_mul_ps(six, _mm_add_ps(at(p2, -1), at(p1, 0))));
        v = _mm_div_ps(_mm_add_ps(v, _mm_mul_ps(seven, at(p0, 0))), sum);
        _mm_storeu_ps(out + k, _mm_min_ps(high, _mm_max_ps(low, _mm_mul_ps(v, gain))));
    }
#endif
    for (; k < m; ++k) {
        // Taps at 3 t - 3 .. 3 t + 3: p0[k - 1], p1[k - 1], p2[k - 1], p0[k], p1[k], p2[k],
        // p0[k + 1].
        const float v = (p0[k - 1] + p0[k + 1] + 3 * (p1[k - 1] + p2[k]) + 6 * (p2[k - 1] + p1[k]) +
                         7 * p0[k]) /
                        kTapsSum;
        out[k] = std::clamp(v * output.gain, output.low, output.high);
    }
}

// Fine value n at input position n x step, between input values j and j + 1
// (held[j - base], both there). The position in 64-bit signed integers (the same values
// below 2^63), as x86-64 converts those in one instruction and unsigned ones in several.
inline float interpolated(const float* held, std::int64_t base, std::int64_t n, double step)
{
    const double at = double(n) * step;
    const auto j = std::int64_t(at);
    const float a = held[j - base];
    return a + float(at - double(j)) * (held[j + 1 - base] - a);
}

#if defined(__SSE2__)
// Four values of one phase, fine values n, n + 3, n + 6 and n + 9, as interpolated() makes
// them: double(n) + 3 q is exactly double(n + 3 q) (integers below 2^53); the position less
// the buffer's first input value, rel, is exact too (both are multiples of the position's
// last bit, and rel no larger), so its integer part, now small, is j - base and its
// fraction the same double as at - double(j); the two neighbours come in one 8-byte load.
inline __m128 interpolated4(const float* held, std::int64_t base, std::int64_t n, double step)
{
    const __m128d first = _mm_set1_pd(double(n));
    const __m128d scale = _mm_set1_pd(step), from = _mm_set1_pd(double(base));
    const __m128d rel01 = _mm_sub_pd(_mm_mul_pd(_mm_add_pd(first, _mm_set_pd(3, 0)), scale), from);
    const __m128d rel23 = _mm_sub_pd(_mm_mul_pd(_mm_add_pd(first, _mm_set_pd(9, 6)), scale), from);
    const __m128i j01 = _mm_cvttpd_epi32(rel01), j23 = _mm_cvttpd_epi32(rel23);
    const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(rel01, _mm_cvtepi32_pd(j01))),
                                          _mm_cvtpd_ps(_mm_sub_pd(rel23, _mm_cvtepi32_pd(j23))));
    const auto pair = [held](__m128i j) {
        return _mm_loadl_pi(_mm_setzero_ps(),
                            reinterpret_cast<const __m64*>(held + _mm_cvtsi128_si32(j)));
    };
    const __m128 ab01 = _mm_unpacklo_ps(pair(j01), pair(_mm_shuffle_epi32(j01, 1)));
    const __m128 ab23 = _mm_unpacklo_ps(pair(j23), pair(_mm_shuffle_epi32(j23, 1)));
    const __m128 a = _mm_movelh_ps(ab01, ab23), b = _mm_movehl_ps(ab23, ab01);
    return _mm_add_ps(a, _mm_mul_ps(fraction, _mm_sub_ps(b, a)));
}
#endif

// m fine values from value `made` on, into the buffer from its value i on: one at a time
// to the next multiple of 3, then three at a time, one to each plane (with SSE2 four
// slots of each plane at a time).
void interpolateRun(const float* __restrict held, std::int64_t base, std::int64_t made, double step,
                    std::size_t m, Phases& fine, std::size_t i)
{
    std::size_t k = 0;
    for (; k < m && (i + k) % 3 != 0; ++k)
        fine[i + k] = interpolated(held, base, made + std::int64_t(k), step);
    float* __restrict p0 = fine.plane(0);
    float* __restrict p1 = fine.plane(1);
    float* __restrict p2 = fine.plane(2);
#if defined(__SSE2__)
    for (; k + 12 <= m; k += 12) {
        const std::size_t slot = (i + k) / 3;
        const std::int64_t n = made + std::int64_t(k);
        _mm_storeu_ps(p0 + slot, interpolated4(held, base, n, step));
        _mm_storeu_ps(p1 + slot, interpolated4(held, base, n + 1, step));
        _mm_storeu_ps(p2 + slot, interpolated4(held, base, n + 2, step));
    }
#endif
    for (; k + 3 <= m; k += 3) {
        const std::size_t slot = (i + k) / 3;
        const std::int64_t n = made + std::int64_t(k);
        p0[slot] = interpolated(held, base, n, step);
        p1[slot] = interpolated(held, base, n + 1, step);
        p2[slot] = interpolated(held, base, n + 2, step);
    }
    for (; k < m; ++k)
        fine[i + k] = interpolated(held, base, made + std::int64_t(k), step);
}

} // namespace

struct WorkingRate::Impl {
    SRC_STATE* state = nullptr;
    double ratio = 1;
    bool isLinear = false;
    Pull pull;
    std::vector<float> in = std::vector<float>(kBlock);
    std::size_t inAt = 0, inEnd = 0;
    std::uint64_t inBase = 0;   // interpolating: in[0] is input value inBase
    std::uint64_t fineMade = 0; // interpolating: fine values made so far
    double step = 1;            // interpolating: input values a fine value
    bool inputEnded = false, drained = false;
    std::uint64_t frames = 0;

    // The values at 3 times the output rate: fine[i], i < fineLength, is value fineBase + i
    // (fineBase a multiple of 3). Room for a block and the few kept before it.
    Phases fine;
    std::size_t fineLength = 0;
    std::vector<float> converted; // the sinc converter's values, before they go to fine
    std::uint64_t fineBase = 0;
    Output output;
    std::uint64_t next = 0; // the next output

    ~Impl()
    {
        if (state)
            src_delete(state);
    }

    // Up to capacity outputs of the decimator by 3.
    std::size_t read(float* out, std::size_t capacity)
    {
        std::size_t n = 0;
        while (n < capacity) {
            const std::uint64_t centre = 3 * next;
            // The values it needs, up to 3 after its centre, or the end.
            while (!drained && centre + 3 >= fineBase + fineLength) {
                // Keep from 3 before the centre on (6 values at most: a block is read only
                // when those are the last); the input's first value stays for the first
                // output.
                const std::uint64_t keep = centre >= 3 ? centre - 3 : 0;
                if (keep > fineBase) {
                    // Whole slots: keep and fineBase are multiples of 3.
                    const auto drop =
                        std::size_t(std::min<std::uint64_t>(keep - fineBase, fineLength / 3 * 3));
                    const std::size_t slots = (fineLength + 2) / 3;
                    for (std::size_t r = 0; r < 3; ++r)
                        std::copy(fine.plane(r) + drop / 3, fine.plane(r) + slots, fine.plane(r));
                    fineLength -= drop;
                    fineBase += drop;
                }
                const std::size_t room = std::min(kFineBlock, Phases::kValues - fineLength);
                fineLength += resample(fineLength, room);
            }
            const std::uint64_t length = fineBase + fineLength; // so far; all once drained
            if (centre >= length)
                break; // past the end
            if (centre >= 3 && centre + 3 < length) {
                // Every output whose values are all there, without clamping: as many as
                // fit, counted first, so that the loop has no test but its count.
                const std::size_t whole = std::size_t(length - 4 - centre) / 3 + 1;
                const std::size_t m = std::min(capacity - n, whole);
                decimate(fine, std::size_t(centre - fineBase) / 3, m, output, out + n);
                n += m;
                next += m;
                if (n == capacity || !drained || 3 * next + 3 < length)
                    continue;
                if (3 * next >= length)
                    break;
            }
            // At either end, the input held at its first and last value.
            const std::uint64_t at = 3 * next;
            float sum = 0;
            for (int k = 0; k < 7; ++k) {
                std::int64_t i = std::int64_t(at) + k - 3;
                i = std::clamp<std::int64_t>(i, 0, std::int64_t(length) - 1);
                sum += kTaps[k] * fine[std::size_t(std::uint64_t(i) - fineBase)];
            }
            out[n++] = std::clamp(sum / kTapsSum * output.gain, output.low, output.high);
            ++next;
        }
        return n;
    }

    // Up to capacity values at 3 times the output rate, into fine from its value i on.
    std::size_t resample(std::size_t i, std::size_t capacity)
    {
        if (isLinear)
            return interpolate(i, capacity);
        converted.resize(capacity);
        const std::size_t n = convert(converted.data(), capacity);
        for (std::size_t k = 0; k < n; ++k)
            fine[i + k] = converted[k];
        return n;
    }

    // Linear interpolation, fine value n at input position n x step exactly (libsamplerate's
    // SRC_LINEAR puts its output a whole input value late: it starts from a zero before the
    // first). The input after its end holds its last value.
    std::size_t interpolate(std::size_t i0, std::size_t capacity)
    {
        std::size_t n = 0;
        while (n < capacity) {
            const double position = double(fineMade) * step;
            const auto i = std::uint64_t(position);
            while (!inputEnded && i + 1 >= inBase + inEnd) {
                // Keep from value i on, and read more after it.
                const std::size_t from = std::size_t(std::min(i - inBase, std::uint64_t(inEnd)));
                std::copy(in.begin() + std::ptrdiff_t(from), in.begin() + std::ptrdiff_t(inEnd),
                          in.begin());
                inEnd -= from;
                inBase += from;
                const std::size_t got =
                    std::min(pull(in.data() + inEnd, in.size() - inEnd), in.size() - inEnd);
                frames += got;
                inEnd += got;
                inputEnded = got == 0;
            }
            const std::uint64_t have = inBase + inEnd;
            if (i >= have) {
                drained = true;
                break;
            }
            if (i + 1 < have) {
                // Every value whose two neighbours are in: positions rise with n, so they
                // are those up to the last whose position lies before input value have - 1.
                const std::size_t m = std::min<std::uint64_t>(
                    capacity - n, lastBefore(double(have - 1)) - fineMade + 1);
                interpolateRun(in.data(), std::int64_t(inBase), std::int64_t(fineMade), step, m,
                               fine, i0 + n);
                n += m;
                fineMade += m;
                continue;
            }
            const float a = in[std::size_t(i - inBase)];
            fine[i0 + n++] = a; // past the input's last value: held
            ++fineMade;
        }
        return n;
    }

    // The last fine value from fineMade on (itself at least) whose position lies before
    // `bound`: first as the quotient gives it, then made exact with the products the
    // interpolation takes.
    std::uint64_t lastBefore(double bound) const
    {
        const auto before = [this, bound](std::uint64_t made) {
            return double(made) * step < bound;
        };
        std::uint64_t last = std::max(fineMade, std::uint64_t(bound / step));
        while (last > fineMade && !before(last))
            --last;
        while (before(last + 1))
            ++last;
        return last;
    }

    // libsamplerate's sinc converter.
    std::size_t convert(float* out, std::size_t capacity)
    {
        std::size_t n = 0;
        while (n < capacity && !drained) {
            if (inAt == inEnd && !inputEnded) {
                inAt = 0;
                inEnd = std::min(pull(in.data(), in.size()), in.size());
                frames += inEnd;
                inputEnded = inEnd == 0;
            }
            SRC_DATA data{};
            data.data_in = in.data() + inAt;
            data.input_frames = long(inEnd - inAt);
            data.data_out = out + n;
            data.output_frames = long(capacity - n);
            data.src_ratio = ratio;
            data.end_of_input = inputEnded ? 1 : 0;
            if (src_process(state, &data) != 0) {
                drained = true; // a converter that fails ends the input there
                break;
            }
            inAt += std::size_t(data.input_frames_used);
            n += std::size_t(data.output_frames_gen);
            if (inputEnded && data.output_frames_gen == 0)
                drained = true;
        }
        return n;
    }
};

WorkingRate::WorkingRate(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
WorkingRate::WorkingRate(WorkingRate&&) noexcept = default;
WorkingRate& WorkingRate::operator=(WorkingRate&&) noexcept = default;
WorkingRate::~WorkingRate() = default;

Result<WorkingRate> WorkingRate::make(double inputRate, double outputRate, Pull pull)
{
    const double ratio = 3 * outputRate / inputRate;
    if (!(inputRate > 0) || !(outputRate > 0) || !src_is_valid_ratio(ratio))
        return Error{ErrorCode::Unreadable, "a channel at " + std::to_string(inputRate) +
                                                " Hz cannot be resampled to the detector's " +
                                                std::to_string(outputRate) + " Hz"};
    auto impl = std::make_unique<Impl>();
    impl->ratio = ratio;
    impl->isLinear = inputRate < 2 * (3 * outputRate - kBand);
    impl->pull = std::move(pull);
    impl->step = inputRate / (3 * outputRate);
    if (impl->isLinear)
        return WorkingRate(std::move(impl));
    int error = 0;
    impl->state = src_new(SRC_SINC_FASTEST, 1, &error);
    if (!impl->state)
        return Error{ErrorCode::Unreadable,
                     std::string("the resampler cannot start: ") + src_strerror(error)};
    return WorkingRate(std::move(impl));
}

std::size_t WorkingRate::read(float* out, std::size_t count)
{
    return impl->read(out, count);
}

void WorkingRate::setOutput(Output output)
{
    impl->output = output;
}

std::uint64_t WorkingRate::framesRead() const
{
    return impl->frames;
}

bool WorkingRate::linear() const
{
    return impl->isLinear;
}

} // namespace capture
