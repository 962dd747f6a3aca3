#include "capture/recording/samplering.h"

#include <algorithm>
#include <bit>

namespace capture {

SampleRing::SampleRing(std::size_t capacity)
    : cells(std::bit_ceil(std::max<std::size_t>(capacity, 1))), mask(cells.size() - 1)
{
}

void SampleRing::write(const std::int16_t* samples, std::size_t count) noexcept
{
    const std::uint64_t written = writtenCount.load(std::memory_order_relaxed);
    const std::uint64_t free = cells.size() - (written - readCount.load(std::memory_order_acquire));
    const auto n = std::size_t(std::min<std::uint64_t>(count, free));
    for (std::size_t i = 0; i < n; ++i)
        std::atomic_ref<std::int16_t>(cells[(written + i) & mask])
            .store(samples[i], std::memory_order_relaxed);
    writtenCount.store(written + n, std::memory_order_release);
    if (n < count)
        lostCount.store(lostCount.load(std::memory_order_relaxed) + (count - n),
                        std::memory_order_release);
}

std::size_t SampleRing::read(std::int16_t* out, std::size_t max) noexcept
{
    const std::uint64_t read = readCount.load(std::memory_order_relaxed);
    const std::uint64_t held = writtenCount.load(std::memory_order_acquire) - read;
    const auto n = std::size_t(std::min<std::uint64_t>(max, held));
    for (std::size_t i = 0; i < n; ++i)
        out[i] =
            std::atomic_ref<std::int16_t>(cells[(read + i) & mask]).load(std::memory_order_relaxed);
    readCount.store(read + n, std::memory_order_release);
    return n;
}

void SampleRing::reset()
{
    writtenCount.store(0, std::memory_order_relaxed);
    readCount.store(0, std::memory_order_relaxed);
    lostCount.store(0, std::memory_order_relaxed);
}

} // namespace capture
