#pragma once

#include <cstdint>
#include <span>

namespace monitor {

// The capture buffer: 882,001 samples, enough for the longest graph time (20 s) with one
// element to spare. Index 882000 is the highest any column may read.
constexpr std::int32_t kSampleCount = 882001;
constexpr std::int32_t kLastSample = 882000;

// The run of samples under one graph column, both ends included. Neighbouring columns
// share their boundary sample. start > end marks a column wholly past the buffer's limit.
struct Slice {
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool operator==(const Slice&) const = default;
};

// Slice of column `index` on a graph `width` pixels wide, for a capture of `lengthBytes`:
// start = floor(index / width * length / 2), end = the same for index + 1 (as a signed
// 16-bit number), limited to kLastSample. Evaluated in double precision left to right, so
// both ends round the same way. width must be above 0.
Slice sliceOf(std::int16_t index, double width, std::uint32_t lengthBytes);

// Mean of the slice's samples, rounded to nearest with halves to even; the single sample
// when start == end; 0 when start > end. Reads through readSample(), since the capture
// device may be writing the buffer meanwhile. samples must hold kSampleCount elements.
std::int32_t sliceMean(std::span<std::int16_t> samples, Slice slice);

// A mean in sample units as a distance in pixels from the centre line of a graph `height`
// pixels high: mean / 65536 * height, rounded to nearest with halves to even.
std::int32_t meanToPixels(std::int32_t mean, double height);

} // namespace monitor
