#pragma once

#include <QString>
#include <cstdint>

namespace monitor {

// What the monitor reports as it happens, for logs and analysis. Texts are those of the
// controls right after the event.
struct MonitorEvent {
    enum class Kind {
        Started, // a capture has started successfully
        Beat,    // edge_trigger ran: column, heartRate, comment
        NoBeat,  // the watchdog ran out: heartRate, comment
        Sweep,   // the end of sweep acted: triggerLevel
    };
    Kind kind = Kind::Started;
    std::int16_t column = 0;
    QString heartRate;
    QString triggerLevel;
    QString comment;
};

} // namespace monitor
