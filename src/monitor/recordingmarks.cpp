#include "monitor/recordingmarks.h"

namespace monitor {

void RecordingMarks::record(const MonitorEvent& event, std::int64_t clockMs)
{
    const double sinceStart = double(clockMs - startMs) / 1000;
    switch (event.kind) {
    case MonitorEvent::Kind::Started:
        startMs = clockMs;
        break;
    case MonitorEvent::Kind::Beat:
        mark({event.signalMs ? *event.signalMs / 1000 : sinceStart,
              "Beat " + event.heartRate.toStdString()});
        break;
    case MonitorEvent::Kind::NoBeat:
        mark({sinceStart, "No beat"});
        break;
    case MonitorEvent::Kind::Sweep:
        break;
    }
}

} // namespace monitor
