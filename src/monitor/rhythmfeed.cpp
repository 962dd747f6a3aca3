#include "monitor/rhythmfeed.h"

#include "window/numbertext.h"

namespace monitor {

void RhythmFeed::record(const MonitorEvent& event, std::int64_t clockMs)
{
    const std::int64_t nowMs = clockMs - startMs;
    switch (event.kind) {
    case MonitorEvent::Kind::Started:
        clear(); // each recording's times count from its start, as the beat log's do
        startMs = clockMs;
        stoppedMs.reset();
        return;
    case MonitorEvent::Kind::Stopped:
        stoppedMs = nowMs;
        return;
    case MonitorEvent::Kind::Sweep:
        return;
    case MonitorEvent::Kind::NoBeat:
        if (keepEvents)
            events.noBeat(double(nowMs));
        return;
    case MonitorEvent::Kind::Beat:
        break;
    }
    rhythm::RhythmBeat beat;
    beat.type = event.beatClass; // the QRS detector's class; none from the classic detector
    beat.pWave = event.pWave;
    beat.organisation = event.organisation;
    // A run's first beat has no rate, whatever the box shows: nothing before it in this run
    // to measure from.
    const auto shown = window::textToNumber(event.heartRate);
    if (event.rateMeasured && shown && *shown > 0)
        beat.rate = *shown;
    if (event.signalMs) {
        beat.timeMs = *event.signalMs;
        if (lastPeakMs && *event.signalMs > *lastPeakMs)
            beat.intervalMs = *event.signalMs - *lastPeakMs;
        lastPeakMs = event.signalMs;
    } else {
        beat.timeMs = double(nowMs);
        if (beat.rate)
            beat.intervalMs = 60000.0 / *beat.rate;
    }
    history.add(beat);
    if (keepEvents)
        events.beat(beat);
}

void RhythmFeed::clear()
{
    history.clear();
    events.clear();
    lastPeakMs.reset();
}

} // namespace monitor
