#include "monitor/columns.h"

#include "capture/wavein/wavein.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace monitor {
namespace {

// floor(index / width * length / 2) as a signed 32-bit number. Columns never exceed the
// graph's width, so the value is at most length / 2; the clamp only guards nonsense input.
std::int32_t sliceBound(std::int16_t index, double width, std::uint32_t lengthBytes)
{
    const double v = std::floor(double(index) / width * double(lengthBytes) / 2.0);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(v, lo, hi));
}

} // namespace

Slice sliceOf(std::int16_t index, double width, std::uint32_t lengthBytes)
{
    const auto next = std::int16_t(index + 1);
    return {sliceBound(index, width, lengthBytes),
            std::min(sliceBound(next, width, lengthBytes), kLastSample)};
}

std::int32_t sliceMean(std::span<std::int16_t> samples, Slice slice)
{
    if (slice.start > slice.end || slice.start < 0)
        return 0;
    if (slice.start == slice.end)
        return readSample(samples[std::size_t(slice.start)]);
    // 64 bits: a slice of a narrow graph at the longest capture can exceed 32 bits.
    std::int64_t sum = 0;
    for (std::int32_t i = slice.start; i <= slice.end; ++i)
        sum += readSample(samples[std::size_t(i)]);
    const double count = double(slice.end - slice.start + 1);
    return std::int32_t(std::nearbyint(double(sum) / count));
}

std::int32_t meanToPixels(std::int32_t mean, double height)
{
    const double v = std::nearbyint(double(mean) / 65536.0 * height);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(v, lo, hi));
}

} // namespace monitor
