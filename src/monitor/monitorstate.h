#pragma once

#include "capture/wavein/wavein.h"
#include "monitor/columns.h"

#include <array>
#include <cstdint>

namespace monitor {

// Everything the monitor remembers between events, all zero when the window is created.
// The window's thread owns every field; the capture device also writes `samples` and the
// done/recorded words of `waveHdr` while a capture runs (read them with readSample() and
// readFlags()).
struct MonitorState {
    HWAVEIN hWaveIn = 0;                              // written by each open, never cleared
    WAVEHDR waveHdr{};                                // header of the one capture buffer
    std::array<std::int16_t, kSampleCount> samples{}; // the capture buffer, never resized
    std::int32_t peakY = 0;                           // highest column value since the last reset
    bool armed = false;              // a value below the threshold seen, no beat since
    std::int16_t lastBeatColumn = 0; // column of the last beat
    bool beatSeen = false;           // a beat since the last Start
    std::int32_t sweepFrom = 0;      // first column the next refresh draws
    std::int32_t sweepTo = 0;        // last column the next refresh draws
};

} // namespace monitor
