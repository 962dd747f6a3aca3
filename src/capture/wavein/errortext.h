#pragma once

#include "capture/wavein/wavein.h"

#include <cstdint>
#include <string>

namespace capture {

// The text of a result code, with the reason of the failure that gave it when there is
// one; *known is false for a code the service does not know ("Unknown recording error N.").
std::string errorTextOf(MMRESULT code, const std::string& reason, bool* known);

// Copies text into a caller's buffer of cch characters, ending zero included, cutting it
// short if need be but never in the middle of a UTF-8 character. cch must be above 0.
void copyText(const std::string& full, char* text, std::uint32_t cch);

} // namespace capture
