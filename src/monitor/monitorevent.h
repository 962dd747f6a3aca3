#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

namespace monitor {

// What the monitor reports as it happens, for logs and analysis. Texts are those of the
// controls right after the event.
struct MonitorEvent {
    enum class Kind {
        Started, // a capture has started successfully: timeOfDay where the run keeps one
        Beat,    // a beat was shown: column, heartRate, comment, rateMeasured; signalMs from
                 // the QRS detector
        NoBeat,  // the watchdog ran out: heartRate, comment
        Sweep,   // the end of sweep acted: triggerLevel
        Stopped, // the capture has ended (the button, the device's fault, the input's end)
    };
    Kind kind = Kind::Started;
    std::int16_t column = 0;
    QString heartRate;
    QString triggerLevel;
    QString comment;
    // A beat of the QRS detector: its R peak's time in the input, in ms from the first
    // sample of the recording.
    std::optional<double> signalMs;
    // A beat: whether the rate box's text was measured at this beat from the one before it
    // in the same run. A run's first beat has none: the classic detector's box then shows
    // the distance from the sweep's first column, the QRS detector's what it showed before.
    bool rateMeasured = false;
    // Started: the wall-clock time of the start in ISO 8601, local time with its offset
    // from UTC; filled in by whoever keeps real time (a live run, not an analysis).
    QString timeOfDay;
    // A beat of the QRS detector: its class in WFDB's symbols (N, S, V, /, Q); 0 for the
    // classic detector's beats, which have none.
    char beatClass = 0;
    // A beat of the QRS detector: its P-wave presence (detect::Beat::pWave); NaN for none.
    float pWave = std::numeric_limits<float>::quiet_NaN();
    // Its atrial organisation (detect::Beat::organisation); NaN for none.
    float organisation = std::numeric_limits<float>::quiet_NaN();
};

} // namespace monitor
