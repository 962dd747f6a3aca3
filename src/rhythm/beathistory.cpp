#include "rhythm/beathistory.h"

#include <algorithm>

namespace rhythm {

// Reserved, not filled: the system gives the pages only as beats come, so a short run
// keeps a small resident size, and no beat ever reallocates.
BeatHistory::BeatHistory(std::size_t capacity) : limit(std::max<std::size_t>(capacity, 1))
{
    cells.reserve(limit);
}

void BeatHistory::add(const RhythmBeat& beat)
{
    ++added;
    if (cells.size() < limit) { // not yet full: the oldest is cell 0
        cells.push_back(beat);
        ++count;
        return;
    }
    cells[first] = beat; // the oldest goes
    first = (first + 1) % cells.size();
}

void BeatHistory::clear()
{
    cells.clear(); // keeps the reserve
    first = count = added = 0;
}

const RhythmBeat& BeatHistory::operator[](std::size_t i) const
{
    return cells[(first + i) % cells.size()];
}

std::size_t BeatHistory::firstFrom(double timeMs) const
{
    // The kept beats are in time order: a binary search over their indices.
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].timeMs < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace rhythm
