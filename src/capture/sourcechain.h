#pragma once

#include "capture/recordingsource.h"
#include "capture/signalfilter.h"
#include "capture/source.h"

#include <memory>

namespace capture {

// What WAVE_MAPPER opens once filters or a recording are asked for: the input's source,
// its samples filtered, then recorded, then handed to the device. So the trace, the beats
// and the recording all see the filtered signal. An empty input stands for PortAudio's
// default input; without filters or a recording (nullptr), the input's factory itself.
SourceFactory chainSources(SourceFactory input, const FilterSettings& filters,
                           std::shared_ptr<Recording> recording);

} // namespace capture
