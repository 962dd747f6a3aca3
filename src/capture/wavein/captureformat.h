#pragma once

#include "capture/core/sampleformat.h"
#include "capture/wavein/wavein.h"

namespace capture {

// The recording format as the wave-input service takes it.
inline WAVEFORMATEX captureFormat()
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kSamplesPerSecond;
    f.wBitsPerSample = kBitsPerSample;
    f.nBlockAlign = std::uint16_t(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.cbSize = 0;
    return f;
}

} // namespace capture
