#pragma once

#include <cstdint>

namespace capture {

// The one recording format of the program: PCM, mono, 44,100 samples per second, 16 bits
// per sample.
constexpr std::uint32_t kSamplesPerSecond = 44100;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBytesPerSample = kBitsPerSample / 8;
constexpr std::uint32_t kBytesPerSecond = kSamplesPerSecond * kBytesPerSample; // 88,200

// The one rule between samples and a voltage, for records read in physical units and for
// the EDF+ files recorded: full scale (32,768) is 5 mV, so 1 mV is 6,553.6 and a sample
// 5000 / 32768 = 0.152587890625 uV (exact in binary). The amplifier before the sound card
// decides what a sample truly is; the rule makes a record read here and a recording
// written here agree.
inline constexpr double kFullScaleMillivolts = 5.0;
inline constexpr double kMicrovoltsPerSample = kFullScaleMillivolts * 1000.0 / 32768.0;

} // namespace capture
