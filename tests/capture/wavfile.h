#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// A sine tone of 16-bit samples at 44,100 Hz, peak amplitude in sample units.
std::vector<std::int16_t> sineTone(double hz, double seconds, double amplitude);

// Writes mono 16-bit PCM at 44,100 Hz as a WAV file: the 44-byte RIFF header, then the
// samples, little-endian. False when the file cannot be written.
bool writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples);
