#include "ecgtrace/tracebeats.h"

#include <algorithm>

namespace ecgtrace {

void TraceBeats::add(const TraceBeat& beat)
{
    while (!beats.empty() && beats.back().index >= beat.index)
        beats.pop_back();
    beats.push_back(beat);
}

void TraceBeats::dropBefore(std::uint64_t index)
{
    while (!beats.empty() && beats.front().index < index)
        beats.pop_front();
}

std::deque<TraceBeat>::const_iterator TraceBeats::from(std::uint64_t index) const
{
    return std::lower_bound(beats.begin(), beats.end(), index,
                            [](const TraceBeat& b, std::uint64_t i) { return b.index < i; });
}

} // namespace ecgtrace
