#pragma once

#include <cstdint>

namespace capture {

// The one recording format of the program: PCM, mono, 44,100 samples per second, 16 bits
// per sample.
constexpr std::uint32_t kSamplesPerSecond = 44100;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBytesPerSample = kBitsPerSample / 8;
constexpr std::uint32_t kBytesPerSecond = kSamplesPerSecond * kBytesPerSample; // 88,200

} // namespace capture
