#pragma once

#include <portaudio.h>
#include <string>

namespace capture {

// PortAudio's text for err, with the host API's own error when PortAudio passes one on:
// "Unanticipated host error (host error -16: Device or resource busy)".
std::string paErrorText(PaError err);

} // namespace capture
