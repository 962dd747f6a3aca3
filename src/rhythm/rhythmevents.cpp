#include "rhythm/rhythmevents.h"

#include <algorithm>

namespace rhythm {

void RhythmEvents::beat(const RhythmBeat& b)
{
    if (b.intervalMs && *b.intervalMs > kPauseMs) {
        endStretch();
        RhythmEvent pause;
        pause.kind = RhythmEvent::Kind::Pause;
        pause.startMs = b.timeMs - *b.intervalMs;
        pause.endMs = b.timeMs;
        push(pause);
    }
    std::optional<RhythmEvent::Kind> band;
    if (b.rate && *b.rate > kFastRate)
        band = RhythmEvent::Kind::Fast;
    else if (b.rate && *b.rate < kSlowRate)
        band = RhythmEvent::Kind::Slow;
    if (!band) {
        endStretch();
        return;
    }
    if (stretch && stretch->kind != *band)
        endStretch();
    if (!stretch) {
        stretch = RhythmEvent{*band, b.timeMs, b.timeMs, 0, b.rate};
        stretchListed = false;
    }
    stretch->endMs = b.timeMs;
    ++stretch->beats;
    stretch->extreme = *band == RhythmEvent::Kind::Fast ? std::max(*stretch->extreme, *b.rate)
                                                        : std::min(*stretch->extreme, *b.rate);
    if (stretchListed)
        list.back() = *stretch;
    else if (stretch->beats >= kStretchBeats) {
        push(*stretch);
        stretchListed = true;
    }
}

void RhythmEvents::noBeat(double timeMs)
{
    endStretch();
    RhythmEvent warning;
    warning.kind = RhythmEvent::Kind::NoBeat;
    warning.startMs = warning.endMs = timeMs;
    push(warning);
}

void RhythmEvents::clear()
{
    list.clear();
    lost = 0;
    stretch.reset();
    stretchListed = false;
}

void RhythmEvents::push(const RhythmEvent& event)
{
    if (list.size() == kMaxEvents) {
        list.pop_front();
        ++lost;
    }
    list.push_back(event);
}

void RhythmEvents::endStretch()
{
    stretch.reset();
    stretchListed = false;
}

} // namespace rhythm
