#pragma once

#include "capture/core/result.h"
#include "capture/core/samplereader.h"

#include <string>

namespace capture {

// The reader's samples, 44,100 Hz 16-bit mono as the monitor hears them, to the end, as
// WAV or FLAC by the output's name (".wav", ".flac", in any case), through libsndfile.
// Fails naming the output and why (no space left, ...), or with the reader's own error
// when it could not be read to its end.
Status writeSound(SampleReader& reader, const std::string& output);

} // namespace capture
