#pragma once

#include "monitor/monitorevent.h"
#include "rhythm/beathistory.h"
#include "rhythm/rhythmevents.h"

#include <cstdint>
#include <optional>

namespace monitor {

// Turns the monitor's events into the rhythm's beats and warnings, with either detector,
// and keeps them: the rhythm window and the report read `history` and `events`. A beat's
// time is its R peak's when the QRS detector gives one (signal_ms), else when it was shown;
// its interval is the distance from the R peak before with the QRS detector, and the one
// the shown rate implies (60,000 / rate) with the classic detector. A run's first beat has
// neither: the rate in the box then was not measured in this run. Each Start begins a new
// history, as it begins the beat log's times anew. Window thread only.
class RhythmFeed {
public:
    // `clockMs`: when the event came, on the clock the beat log uses; times are kept from
    // the Started event's on, as the beat log's are.
    void record(const MonitorEvent& event, std::int64_t clockMs);
    void clear();
    // A time on that clock as ms from the start of the recording; once it has stopped, the
    // time it stopped at, so that what counts from it stands still.
    double sinceStart(std::int64_t clockMs) const
    {
        return stoppedMs ? double(*stoppedMs) : double(clockMs - startMs);
    }

    rhythm::BeatHistory history;
    rhythm::RhythmEvents events;
    // Whether `events` are kept. A run that reads only `history` (an analysis's totals: its
    // beats and mean rate) leaves them empty, and with them their per-beat work (the
    // fibrillation tracker's randomness over the last 128 intervals, the ectopy's runs).
    bool keepEvents = true;

private:
    std::int64_t startMs = 0;
    std::optional<std::int64_t> stoppedMs; // from startMs; none while it records
    std::optional<double> lastPeakMs;      // the QRS detector's last R peak
};

} // namespace monitor
