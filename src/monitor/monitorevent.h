#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace monitor {

// What the monitor reports as it happens, for logs and analysis. Texts are those of the
// controls right after the event.
struct MonitorEvent {
    enum class Kind {
        Started, // a capture has started successfully
        Beat,    // a beat was shown: column, heartRate, comment; signalMs from the QRS detector
        NoBeat,  // the watchdog ran out: heartRate, comment
        Sweep,   // the end of sweep acted: triggerLevel
    };
    Kind kind = Kind::Started;
    std::int16_t column = 0;
    QString heartRate;
    QString triggerLevel;
    QString comment;
    // A beat of the QRS detector: its R peak's time in the input, in ms from the first
    // sample of the recording.
    std::optional<double> signalMs;
};

} // namespace monitor
