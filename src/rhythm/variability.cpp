#include "rhythm/variability.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rhythm {

Variability variability(std::span<const double> intervalsMs)
{
    Variability v;
    v.intervals = intervalsMs.size();
    const std::size_t n = intervalsMs.size();
    if (n < 2)
        return v;
    double mean = 0;
    for (double x : intervalsMs)
        mean += x;
    mean /= double(n);
    double squares = 0;
    for (double x : intervalsMs)
        squares += (x - mean) * (x - mean);
    v.sdnnMs = std::sqrt(squares / double(n - 1));

    double successive = 0;
    std::size_t over50 = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = intervalsMs[i] - intervalsMs[i - 1];
        successive += d * d;
        if (std::fabs(d) > 50)
            ++over50;
    }
    v.rmssdMs = std::sqrt(successive / double(n - 1));
    v.pnn50 = 100.0 * double(over50) / double(n - 1);
    return v;
}

Summary summarize(const BeatHistory& history, double fromMs, double toMs)
{
    Summary s;
    std::vector<double> intervals;
    double sum = 0;
    for (std::size_t i = history.firstFrom(fromMs); i < history.size(); ++i) {
        const RhythmBeat& b = history[i];
        if (b.timeMs > toMs)
            break;
        ++s.beats;
        if (b.rate) {
            s.minRate = std::min(s.minRate.value_or(*b.rate), *b.rate);
            s.maxRate = std::max(s.maxRate.value_or(*b.rate), *b.rate);
        }
        if (b.intervalMs && *b.intervalMs > 0) {
            intervals.push_back(*b.intervalMs);
            sum += *b.intervalMs;
        }
    }
    if (!intervals.empty())
        s.meanRate = 60000.0 * double(intervals.size()) / sum;
    s.variability = variability(intervals);
    return s;
}

} // namespace rhythm
