#pragma once

#include "capture/core/source.h"
#include "capture/dsp/signalfilter.h"
#include "capture/recording/recordingsource.h"

#include <memory>

namespace capture {

// What the device opens once filters or a recording are asked for: the input's source,
// its samples filtered, then recorded, then handed to the device. So the trace, the beats
// and the recording all see the filtered signal. Without filters or a recording (nullptr),
// the input's factory itself.
SourceFactory chainSources(SourceFactory input, const FilterSettings& filters,
                           std::shared_ptr<Recording> recording);

} // namespace capture
