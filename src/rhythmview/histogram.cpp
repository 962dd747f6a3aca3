#include "rhythmview/histogram.h"

#include <algorithm>
#include <cmath>

namespace rhythmview {

Histogram intervalHistogram(std::span<const double> intervalsMs, double binMs)
{
    Histogram h;
    h.binMs = binMs;
    if (intervalsMs.empty() || !(binMs > 0))
        return h;
    const auto [lo, hi] = std::minmax_element(intervalsMs.begin(), intervalsMs.end());
    h.firstMs = std::floor(*lo / binMs) * binMs;
    const auto bins = std::size_t(std::floor((*hi - h.firstMs) / binMs)) + 1;
    h.counts.assign(bins, 0);
    for (double x : intervalsMs)
        ++h.counts[std::min(bins - 1, std::size_t(std::floor((x - h.firstMs) / binMs)))];
    return h;
}

} // namespace rhythmview
