#include "rhythm/rhythmevents.h"

#include "rhythm/nnintervals.h"

#include <algorithm>

namespace rhythm {

void RhythmEvents::beat(const RhythmBeat& b)
{
    followFibrillation(b);
    if (b.type != RhythmBeat::kNoClass)
        for (const EctopyFinding& f : ectopy.beat(b.timeMs, b.intervalMs, b.type))
            addEctopy(f);
    const std::optional<double> beatBefore = lastBeatMs;
    lastBeatMs = b.timeMs;
    if (b.intervalMs && *b.intervalMs > kPauseMs) {
        endStretch();
        RhythmEvent pause;
        pause.kind = RhythmEvent::Kind::Pause;
        pause.startMs = b.timeMs - *b.intervalMs;
        pause.endMs = b.timeMs;
        // The warnings of this gap, since the beat before (or, with none, since the pause
        // began), are the pause: it says how long the gap was.
        const double gapFrom = std::min(beatBefore.value_or(pause.startMs), pause.startMs);
        while (!list.empty() && list.back().kind == RhythmEvent::Kind::NoBeat &&
               list.back().startMs > gapFrom) {
            list.pop_back();
            changed(lost + list.size());
        }
        insertInOrder(pause);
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
        stretch = RhythmEvent{*band, b.timeMs, b.timeMs, 0, b.rate, 0, {}};
        stretchListed = false;
    }
    stretch->endMs = b.timeMs;
    ++stretch->beats;
    stretch->extreme = *band == RhythmEvent::Kind::Fast ? std::max(*stretch->extreme, *b.rate)
                                                        : std::min(*stretch->extreme, *b.rate);
    if (stretchListed) {
        // Near the end: only events known late (ectopy, fibrillation) come after it.
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i].kind == stretch->kind && list[i].startMs == stretch->startMs) {
                list[i] = *stretch;
                changed(lost + i);
                break;
            }
    } else if (stretch->beats >= kStretchBeats) {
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

void RhythmEvents::noise(double startMs, double endMs, const std::string& signal)
{
    // The spell is listed late (once it has lasted): other events may have come after it.
    for (std::size_t i = list.size(); i-- > 0;) {
        RhythmEvent& e = list[i];
        if (e.kind == RhythmEvent::Kind::Noise && e.startMs == startMs && e.signal == signal) {
            if (e.endMs != endMs) {
                e.endMs = endMs;
                changed(lost + i);
            }
            return;
        }
        if (e.startMs < startMs)
            break;
    }
    RhythmEvent spell;
    spell.kind = RhythmEvent::Kind::Noise;
    spell.startMs = startMs;
    spell.endMs = endMs;
    spell.signal = signal;
    insertInOrder(spell);
}

void RhythmEvents::clear()
{
    list.clear();
    lost = 0;
    stretch.reset();
    stretchListed = false;
    lastBeatMs.reset();
    af.clear();
    afListed = false;
    ectopy.clear();
    changed(0);
}

void RhythmEvents::push(const RhythmEvent& event)
{
    if (list.size() == kMaxEvents) {
        list.pop_front();
        ++lost;
    }
    list.push_back(event);
    changed(lost + list.size() - 1);
}

// A pause is known only at the beat after it, and begins before whatever came in between
// (a stretch cannot: the pause ends it, and the gap's warnings are gone).
std::size_t RhythmEvents::insertInOrder(const RhythmEvent& event)
{
    push(event);
    std::size_t i = list.size() - 1;
    for (; i > 0 && list[i - 1].startMs > event.startMs; --i)
        list[i] = list[i - 1];
    if (i + 1 == list.size())
        return i;
    list[i] = event;
    changed(lost + i);
    return i;
}

void RhythmEvents::followFibrillation(const RhythmBeat& b)
{
    if (b.intervalMs && *b.intervalMs < kRefractoryMs)
        return; // one beat counted twice: no interval of the heart's
    af.beat(b.timeMs, b.intervalMs, b.type, b.pWave, b.organisation);
    const auto episode = af.episode();
    if (!episode) {
        afListed = false;
        return;
    }
    if (episode->endMs - episode->startMs < kAfShortestMs)
        return;
    RhythmEvent e;
    e.kind = RhythmEvent::Kind::Af;
    e.startMs = episode->startMs;
    e.endMs = episode->endMs;
    e.beats = episode->beats;
    if (!afListed) {
        // An episode that went on after a brief break keeps the start it was listed with.
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i].kind == RhythmEvent::Kind::Af) {
                if (list[i].startMs == e.startMs) {
                    list[i] = e;
                    changed(lost + i);
                    afListed = true;
                    return;
                }
                break;
            }
        insertInOrder(e);
        afListed = true;
        return;
    }
    // The last fibrillation listed is this one: later events may have come after it.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].kind == RhythmEvent::Kind::Af) {
            if (list[i].endMs != e.endMs) {
                list[i] = e;
                changed(lost + i);
            }
            return;
        }
    afListed = false; // it went to keep the bound
}

void RhythmEvents::addEctopy(const EctopyFinding& f)
{
    using FK = EctopyFinding::Kind;
    RhythmEvent e;
    e.kind = f.kind == FK::Couplet    ? RhythmEvent::Kind::Couplet
             : f.kind == FK::VRun     ? RhythmEvent::Kind::VRun
             : f.kind == FK::SvRun    ? RhythmEvent::Kind::SvRun
             : f.kind == FK::Bigeminy ? RhythmEvent::Kind::Bigeminy
                                      : RhythmEvent::Kind::Trigeminy;
    e.startMs = f.startMs;
    e.endMs = f.endMs;
    e.beats = f.beats;
    e.extreme = f.rate;
    e.type = f.type;
    insertInOrder(e);
}

const char* kindName(RhythmEvent::Kind kind)
{
    using Kind = RhythmEvent::Kind;
    switch (kind) {
    case Kind::NoBeat:
        return "no-beat";
    case Kind::Pause:
        return "pause";
    case Kind::Fast:
        return "tachycardia";
    case Kind::Slow:
        return "bradycardia";
    case Kind::Noise:
        return "noise";
    case Kind::Af:
        return "af";
    case Kind::Couplet:
        return "couplet";
    case Kind::VRun:
        return "v-run";
    case Kind::SvRun:
        return "sv-run";
    case Kind::Bigeminy:
        return "bigeminy";
    case Kind::Trigeminy:
        return "trigeminy";
    }
    return "";
}

bool isTachycardia(const RhythmEvent& e)
{
    return (e.kind == RhythmEvent::Kind::VRun || e.kind == RhythmEvent::Kind::SvRun) && e.extreme &&
           *e.extreme > kTachycardiaRate;
}

void RhythmEvents::changed(std::size_t number)
{
    ++revisions;
    changes.emplace_back(revisions, number);
    if (changes.size() > kKeptChanges)
        changes.pop_front();
}

std::size_t RhythmEvents::firstChangeSince(std::uint64_t r) const
{
    if (r >= revisions)
        return kNoChange;
    if (changes.empty() || changes.front().first > r + 1)
        return 0;
    std::size_t first = kNoChange;
    for (const auto& [revision, number] : changes)
        if (revision > r)
            first = std::min(first, number);
    return first;
}

void RhythmEvents::endStretch()
{
    stretch.reset();
    stretchListed = false;
}

} // namespace rhythm
