#pragma once

#include "capture/wavein.h"

#include <cstdint>

namespace capture {

// For tests: makes the byte position of an open device go on from bytes, so that the
// wrap at 2^32 can be reached without recording 4 GiB. Call it only while the source
// delivers nothing. MMSYSERR_INVALHANDLE when hwi is not open.
MMRESULT presetPositionForTest(HWAVEIN hwi, std::uint32_t bytes);

} // namespace capture
