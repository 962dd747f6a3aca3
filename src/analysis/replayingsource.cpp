#include "analysis/replayingsource.h"

#include "capture/core/sampleformat.h"

#include <algorithm>

namespace analysis {

namespace {

// How long after its R peak the detector settles a beat at the latest: 300 ms.
constexpr std::uint64_t kSettled = capture::kSamplesPerSecond * 3 / 10;

} // namespace

void ReplayTap::open()
{
    fed = 0;
    nextBeat = 0;
    beats->reset();
}

void ReplayTap::take(const std::int16_t*, std::size_t count) noexcept
{
    fed += count;
    const std::vector<detect::Beat>& all = *peaks;
    while (nextBeat < all.size() && std::min(all[nextBeat].peakSample + kSettled, end) <= fed)
        beats->push(all[nextBeat++]);
    beats->passed(fed);
}

} // namespace analysis
