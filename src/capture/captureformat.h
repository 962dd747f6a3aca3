#pragma once

#include "capture/wavein.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace capture {

// The one recording format: PCM, mono, 44,100 samples per second, 16 bits per sample.
constexpr std::uint32_t kSamplesPerSecond = 44100;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kBytesPerSecond = 88200;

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

// Capture length in bytes for a graph time in seconds: seconds x 88,200, rounded to the
// nearest whole number with halves to even (6 s: 529,200; 1.00001 s: 88,201, odd).
// std::nullopt when the result is not a positive 32-bit length.
inline std::optional<std::uint32_t> captureLengthBytes(double seconds)
{
    const double bytes = std::nearbyint(seconds * double(kBytesPerSecond));
    if (!(bytes >= 1.0 && bytes <= 2147483647.0))
        return std::nullopt;
    return std::uint32_t(bytes);
}

} // namespace capture
