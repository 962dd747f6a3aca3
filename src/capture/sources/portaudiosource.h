#pragma once

#include "capture/core/source.h"
#include "capture/sources/inputlist.h"

#include <memory>

namespace capture {

// Records from PortAudio's default input device at 44,100 Hz, mono, 16-bit. The stream's
// callback hands each block straight to the sink. Its stop and close are bounded (see
// BoundedSource): a device that does not respond is let go, and says so in stopResult().
std::unique_ptr<Source> makePortAudioSource();

// The same from the input device the user chose, looked up when the source opens: opening
// fails with ErrorCode::NoDevice and the reason when there is no such input device.
std::unique_ptr<Source> makePortAudioSource(DeviceRef device);

} // namespace capture
