#pragma once

#include "capture/wavein.h"

#include <string>

namespace capture {

// The reason the last waveInOpen or waveInStart failed, as the source gave it. The error
// text of that code carries it until the next open or start. Window thread only.
void rememberFailure(MMRESULT code, std::string reason);
void forgetFailure();

// Copies text into a caller's buffer of cch characters, ending zero included, cutting it
// short if need be but never in the middle of a UTF-8 character. cch must be above 0.
void copyText(const std::string& full, char* text, std::uint32_t cch);

} // namespace capture
