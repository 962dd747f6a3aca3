#include "monitor/bytecounter.h"

namespace monitor {

std::uint64_t ByteCounter::extend(std::uint32_t reading)
{
    constexpr std::uint64_t wrap = std::uint64_t(1) << 32;
    const auto previous = std::uint32_t(total);
    std::uint64_t high = total & ~(wrap - 1);
    if (reading < previous)
        high += wrap;
    total = high | reading;
    return total;
}

} // namespace monitor
