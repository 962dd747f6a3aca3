#include "capture/records/physicalscale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture {

PhysicalScale PhysicalScale::forChannel(double toVolts, double physMin, double physMax)
{
    PhysicalScale s;
    if (toVolts > 0 && std::isfinite(toVolts)) {
        // value x toVolts volts = value x toVolts x 1000 mV.
        s.factor = toVolts * 1000.0 * 32768.0 / kFullScaleMillivolts;
        return s;
    }
    const double span = physMax - physMin;
    if (!(std::isfinite(span) && span > 0)) {
        s.factor = 1; // no range given: the values as they are
        return s;
    }
    s.factor = 65534.0 / span; // its ends at -32,767 and +32,767, neither clipped
    s.offset = physMin + span / 2;
    return s;
}

std::size_t PhysicalScale::units(const double* values, std::size_t n, float* out) const
{
    std::size_t i = 0;
    bool anyClipped = false;
#if defined(__SSE2__)
    // Two at a time: maxpd keeps x where x > -32,768 and gives -32,768 for the rest and
    // for NaN, minpd then caps at 32,767, as unit() does; x 2^-15 is its exact / 32,768, and
    // cvtpd2ps rounds as float() does. A value clipped where what is kept is not itself.
    const __m128d shift = _mm_set1_pd(offset), scale = _mm_set1_pd(factor);
    const __m128d bottom = _mm_set1_pd(-32768.0), top = _mm_set1_pd(32767.0);
    const __m128d toUnit = _mm_set1_pd(1.0 / 32768.0);
    __m128d clipped = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) {
        const __m128d x = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(values + i), shift), scale);
        const __m128d held = _mm_min_pd(_mm_max_pd(x, bottom), top);
        clipped = _mm_or_pd(clipped, _mm_cmpneq_pd(held, x));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(_mm_mul_pd(held, toUnit)));
    }
    anyClipped = _mm_movemask_pd(clipped) != 0;
#endif
    for (std::size_t k = i; k < n; ++k) {
        bool clipped = false;
        out[k] = unit(values[k], &clipped);
        anyClipped |= clipped;
    }
    if (!anyClipped)
        return n;
    for (std::size_t k = 0; k < n; ++k) {
        bool clipped = false;
        (void)unit(values[k], &clipped);
        if (clipped)
            return k;
    }
    return n;
}

std::int16_t PhysicalScale::sample(double value, bool* clipped) const
{
    const double x = (value - offset) * factor;
    if (!(x >= -32768.0 && x <= 32767.0)) {
        if (clipped)
            *clipped = true;
        return x > 0 ? 32767 : -32768;
    }
    return std::int16_t(std::lrint(x));
}

} // namespace capture
