#pragma once

#include "capture/source.h"

#include <memory>

namespace capture {

// Records from PortAudio's default input device at 44,100 Hz, mono, 16-bit. The stream's
// callback hands each block straight to the sink.
std::unique_ptr<Source> makePortAudioSource();

} // namespace capture
