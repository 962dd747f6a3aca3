#pragma once

#include "rhythm/rhythmbeat.h"

#include <cstddef>
#include <vector>

namespace rhythm {

// The beats of a recording, oldest first, up to a fixed number: past it the oldest go.
// The bound keeps a window that runs for days at a steady size; its cells are reserved
// once, at construction, and filled as beats come. Window thread only.
class BeatHistory {
public:
    // 24 hours at 250 beats per minute: 360,000 beats, 14.4 MB when all are kept.
    static constexpr std::size_t kDayAtTheFastestRate = 24 * 60 * 250;

    explicit BeatHistory(std::size_t capacity = kDayAtTheFastestRate);

    void add(const RhythmBeat& beat);
    void clear();

    std::size_t size() const { return count; }
    std::size_t capacity() const { return limit; }
    // Beats added since the last clear, the ones that went included.
    std::size_t total() const { return added; }
    // 0 is the oldest kept.
    const RhythmBeat& operator[](std::size_t i) const;
    const RhythmBeat& back() const { return (*this)[count - 1]; }
    bool empty() const { return count == 0; }

    // The index of the first kept beat at or after `timeMs` (size() when none is).
    std::size_t firstFrom(double timeMs) const;

private:
    std::size_t limit;
    std::vector<RhythmBeat> cells;
    std::size_t first = 0; // the cell of the oldest kept beat
    std::size_t count = 0;
    std::size_t added = 0;
};

} // namespace rhythm
