#pragma once

#include <cstdint>

namespace monitor {

// The device reports its recorded byte count as an unsigned 32-bit number, which wraps
// after 2^32 bytes (about 13 h 31 min at 88,200 bytes per second). ByteCounter extends
// the readings to 64 bits: a reading below the previous one is taken as one wrap, which
// is safe because the count grows by only a few thousand bytes between two readings.
// Window thread only.
class ByteCounter {
public:
    std::uint64_t extend(std::uint32_t reading);
    void reset() { total = 0; } // a newly opened device counts from 0 again

private:
    std::uint64_t total = 0;
};

} // namespace monitor
