#pragma once

#include <cstdint>

namespace monitor {

// Offset within the capture buffer at which the device is writing: bytes modulo the
// capture length. 0 while no capture length is set.
std::int64_t captureOffset(std::uint64_t bytes, std::int32_t lengthBytes);

// Sweep column of a capture offset on a graph `width` pixels wide:
// floor(offset / length * width), held between 0 and width - 1 (0 for a graph narrower
// than one pixel) and carried as a signed 16-bit column.
std::int16_t sweepColumn(double offset, std::int32_t lengthBytes, double width);

// The right-most column of a sweep: the graph's width made whole, halves to even.
std::int32_t lastColumn(double width);

} // namespace monitor
