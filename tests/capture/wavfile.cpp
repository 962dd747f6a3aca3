/*
 * Makes sine tones and saves samples as WAV files for the tests. Numbers in the file go through
 * put16 and put32, which split them into bytes by shifting, so the result is little-endian on any
 * host.
 */
#include "wavfile.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

constexpr std::uint32_t kRate = 44100;

void put16(std::ofstream& out, std::uint16_t v)
{
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(bytes, 2);
}

void put32(std::ofstream& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

} // namespace

std::vector<std::int16_t> sineTone(double hz, double seconds, double amplitude)
{
    std::vector<std::int16_t> samples(std::size_t(std::lround(seconds * kRate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate)));
    return samples;
}

bool writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples)
{
    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36. For 100 samples it is 236.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);        // fmt chunk size
    put16(out, 1);         // PCM
    put16(out, 1);         // mono
    put32(out, kRate);     // samples per second
    put32(out, kRate * 2); // bytes per second
    put16(out, 2);         // block align
    put16(out, 16);        // bits per sample
    out.write("data", 4);
    put32(out, dataBytes);
    for (const std::int16_t s : samples)
        put16(out, std::uint16_t(s));
    // A failed open or write leaves the stream in a failed state, so this one result covers them
    // all.
    return bool(out.flush());
}
