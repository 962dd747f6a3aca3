/*
 * Turns successive R peaks into a mean heart rate, keeping the latest intervals in a ring that
 * addBeat() fills and rate() sums.
 */
#include "detect/averagedrate.h"

#include "detect/beat.h"

namespace detect {

std::optional<double> AveragedRate::addBeat(std::uint64_t peakSample)
{
    if (havePeak && peakSample <= lastPeak)
        return rate();
    if (havePeak) {
        intervals[std::size_t(next)] = peakSample - lastPeak;
        next = (next + 1) % kIntervals;
        if (count < kIntervals)
            ++count;
    }
    lastPeak = peakSample;
    havePeak = true;
    return rate();
}

std::optional<double> AveragedRate::rate() const
{
    if (count == 0)
        return std::nullopt;
    std::uint64_t sum = 0;
    // Slots fill from 0, so the first count are the valid ones; their order does not matter to a
    // sum.
    for (int k = 0; k < count; ++k)
        sum += intervals[std::size_t(k)];
    // 60 s x rate / (sum / count) samples
    return 60.0 * kInputRate * count / double(sum);
}

void AveragedRate::reset()
{
    *this = AveragedRate();
}

} // namespace detect
