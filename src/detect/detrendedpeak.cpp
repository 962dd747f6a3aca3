#include "detect/detrendedpeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace detect {

double DetrendedPeak::excursion(const QrsFilter& filter, std::uint64_t i, std::uint64_t now)
{
    const std::uint64_t lo = i > kHalf ? i - kHalf : 0;
    const std::uint64_t hi = std::min(now, i + kHalf);
    double sum = 0;
    for (std::uint64_t k = lo; k <= hi; ++k)
        sum += filter.level(k);
    return std::fabs(filter.level(i) - sum / double(hi - lo + 1));
}

double DetrendedPeak::find(const QrsFilter& filter, std::uint64_t from, std::uint64_t at,
                           std::uint64_t now)
{
    const std::size_t count = std::size_t(std::min<std::uint64_t>(at - from + 1, kMostSpan));
    // The level's exact integers over every window (level = integer x a positive scale),
    // summed up to each sample: each window's sum is then exact, and so is its excursion
    // from the level, times the window's length.
    const std::uint64_t first = from > kHalf ? from - kHalf : 0;
    const std::uint64_t last = std::min(now, from + count - 1 + kHalf);
    std::array<std::int64_t, kMostSpan + 2 * kHalf + 2> sums;
    sums[0] = 0;
    std::int64_t largest = 0;
    for (std::uint64_t k = first; k <= last; ++k) {
        const std::int64_t v = filter.levelSum(k);
        sums[std::size_t(k - first + 1)] = sums[std::size_t(k - first)] + v;
        largest = std::max(largest, v < 0 ? -v : v);
    }
    std::array<double, kMostSpan> exact; // in the integers' units
    double top = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint64_t i = from + j;
        const std::uint64_t lo = i > kHalf ? i - kHalf : 0;
        const std::uint64_t hi = std::min(now, i + kHalf);
        const auto n = std::int64_t(hi - lo + 1);
        const std::int64_t sum = sums[std::size_t(hi - first + 1)] - sums[std::size_t(lo - first)];
        exact[j] = double(std::llabs(n * filter.levelSum(i) - sum)) / double(n);
        top = std::max(top, exact[j]);
    }
    // How far a summed excursion can lie from the exact one, in the integers' units: each
    // level rounds once (2^-53 of it), a sum of up to 2 kHalf + 1 of them rounds at each
    // addition (at most 2 kHalf times 2^-53 of the sum of their sizes), the division and
    // the difference once more each, and the exact one's conversion and division too;
    // every size at most that of the largest level. Taken twice over, and twice again
    // for the comparison's own rounding below.
    const double bound = double(2 * kHalf + 1 + 16) * 0x1p-52 * double(largest);
    const double within = top - 4 * bound;

    // Among the samples within reach of the largest, the first whose summed excursion is
    // the largest: any other lies below it.
    std::size_t best = 0;
    double bestValue = -1;
    for (std::size_t j = 0; j < count; ++j) {
        if (exact[j] < within)
            continue;
        const double v = excursion(filter, from + j, now);
        if (v > bestValue) {
            bestValue = v;
            best = j;
        }
    }
    double offset = 0;
    if (best > 0 && best + 1 < count) {
        const double a = excursion(filter, from + best - 1, now);
        const double d = excursion(filter, from + best + 1, now);
        const double curvature = a - 2 * bestValue + d;
        if (curvature < 0)
            offset = std::clamp(0.5 * (a - d) / curvature, -0.5, 0.5);
    }
    return double(from + best) + offset;
}

} // namespace detect
