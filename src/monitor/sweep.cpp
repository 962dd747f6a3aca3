#include "monitor/sweep.h"

#include <algorithm>
#include <cmath>

namespace monitor {

std::int64_t captureOffset(std::uint64_t bytes, std::int32_t lengthBytes)
{
    if (lengthBytes <= 0)
        return 0;
    return std::int64_t(bytes % std::uint64_t(lengthBytes));
}

std::int16_t sweepColumn(double offset, std::int32_t lengthBytes, double width)
{
    if (lengthBytes <= 0 || !(width >= 1.0))
        return 0;
    const double c = std::floor(offset / double(lengthBytes) * width);
    const double highest = std::min(std::floor(width) - 1.0, 32766.0);
    return std::int16_t(std::clamp(c, 0.0, highest));
}

std::int32_t lastColumn(double width)
{
    return std::int32_t(std::nearbyint(std::clamp(width, 0.0, 32766.0)));
}

} // namespace monitor
