#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace rhythmview {

// Intervals counted in bins `binMs` wide that start at multiples of it: bin k holds the
// intervals from firstMs + k x binMs up to (not including) the next bin's start. Empty for
// no intervals.
struct Histogram {
    double firstMs = 0;
    double binMs = 0;
    std::vector<std::size_t> counts;
};

Histogram intervalHistogram(std::span<const double> intervalsMs, double binMs);

} // namespace rhythmview
