#pragma once

#include "capture/wavein.h"

#include <string>

namespace capture {

// The reason the last waveInOpen or waveInStart failed, as the source gave it. The error
// text of that code carries it until the next open or start. Window thread only.
void rememberFailure(MMRESULT code, std::string reason);
void forgetFailure();

} // namespace capture
