#pragma once

#include "rhythm/afdetector.h"
#include "rhythm/ectopy.h"
#include "rhythm/rhythmbeat.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace rhythm {

struct RhythmEvent {
    enum class Kind {
        NoBeat,    // the monitor's 3 s warning
        Pause,     // an R-R interval longer than 2 s
        Fast,      // a stretch of beats shown faster than 110 per minute
        Slow,      // a stretch of beats shown slower than 50 per minute
        Noise,     // a lasting spell of poor signal: no signal, clipping, mains hum or noise
        Af,        // atrial fibrillation: irregular intervals for at least 30 s (AfTracker)
        Couplet,   // two V or two S beats in a row (`type` says which)
        VRun,      // three or more V beats in a row; a tachycardia over 100 per minute
        SvRun,     // three or more S beats in a row; a tachycardia over 100 per minute
        Bigeminy,  // V beats each after one N, at least three of them
        Trigeminy, // V beats each after two N, at least three of them
    };
    Kind kind = Kind::NoBeat;
    double startMs = 0;    // a pause: the beat before it; a stretch: its first beat
    double endMs = 0;      // a pause: the beat after it; a stretch: its last beat so far
    std::size_t beats = 0; // a stretch's, an episode's or a run's beats
    // A stretch's fastest or slowest rate shown; a run's rate (EctopyFinding::rate).
    std::optional<double> extreme;
    char type = 0;      // a couplet's beats, 'V' or 'S'
    std::string signal; // a noise spell's word for the signal ("mains hum")
};

// The event's kind as the report's data names it: "no-beat", "pause", "tachycardia",
// "bradycardia", "noise", "af", "couplet", "v-run", "sv-run", "bigeminy", "trigeminy".
const char* kindName(RhythmEvent::Kind kind);
// Whether a kind belongs in a report's events: all but the window's no-beat warnings
// (a gap is reported as its pause).
constexpr bool isReportEvent(RhythmEvent::Kind kind)
{
    return kind != RhythmEvent::Kind::NoBeat;
}
// Whether a run is a tachycardia (ventricular or supraventricular).
bool isTachycardia(const RhythmEvent& event);

// Finds the events of the rhythm as beats and warnings come, in order of their start. The
// bands are the monitor's comment bands (110 and 50 per minute, strict); a stretch counts
// from its third beat, so that one false or missed beat is not a stretch. A gap between
// two beats is one event: a pause, once the beat after it shows it longer than 2 s, takes
// the place of the gap's no-beat warnings. Fibrillation (AfTracker) is an event once it has
// lasted kAfShortestMs and grows while it lasts; couplets, runs, bigeminy and trigeminy
// (EctopyTracker, from the beats' classes) are listed when they end. Events known late are
// placed in order of their start. Keeps the last kMaxEvents. Window thread only.
class RhythmEvents {
public:
    static constexpr std::size_t kMaxEvents = 10000;
    static constexpr double kPauseMs = 2000;
    static constexpr double kFastRate = 110;
    static constexpr double kSlowRate = 50;
    static constexpr std::size_t kStretchBeats = 3;
    static constexpr double kAfShortestMs = 30000;

    // `af` sets the fibrillation tracker (its defaults are the program's).
    explicit RhythmEvents(AfTracker::Settings af = {}) : af(af) {}

    void beat(const RhythmBeat& beat);
    void noBeat(double timeMs);
    // A spell of poor signal from startMs to endMs so far, said in `signal`: listed in order
    // of its start at the first call, its end moved on at the next ones with the same start
    // and word.
    void noise(double startMs, double endMs, const std::string& signal);
    void clear();

    // Oldest first; a stretch still going on is the last, and grows.
    const std::deque<RhythmEvent>& events() const { return list; }
    // Events that went to keep the bound.
    std::size_t dropped() const { return lost; }
    // Events since the last clear, those that went included.
    std::size_t total() const { return list.size() + lost; }

    // For a reader that follows the list: it counts one revision for each change. The
    // events are numbered from the last clear on, those that went included (events()[i]
    // is number dropped() + i); firstChangeSince(r) is the lowest number changed, added or
    // taken away since revision r, kNoChange when nothing was, and 0 when r is older than
    // the changes kept (the whole list may have changed).
    static constexpr std::size_t kNoChange = std::size_t(-1);
    std::uint64_t revision() const { return revisions; }
    // An episode of fibrillation is listed and still going on: the window says "irregular
    // rhythm".
    bool inFibrillation() const { return afListed; }
    std::size_t firstChangeSince(std::uint64_t r) const;

private:
    void push(const RhythmEvent& event);
    std::size_t insertInOrder(const RhythmEvent& event);
    void followFibrillation(const RhythmBeat& b);
    void addEctopy(const EctopyFinding& finding);
    void endStretch();
    void changed(std::size_t number);

    static constexpr std::size_t kKeptChanges = 256;
    std::deque<RhythmEvent> list;
    std::size_t lost = 0;
    std::uint64_t revisions = 0;
    std::deque<std::pair<std::uint64_t, std::size_t>> changes; // revision, number changed
    std::optional<double> lastBeatMs;
    // The stretch being gathered, not yet an event while shorter than kStretchBeats.
    std::optional<RhythmEvent> stretch;
    bool stretchListed = false; // it is in the list
    AfTracker af;
    bool afListed = false; // af's episode is an event, the last of Kind::Af
    EctopyTracker ectopy;
};

} // namespace rhythm
