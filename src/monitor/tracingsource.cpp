#include "monitor/tracingsource.h"

#include <array>

namespace monitor {

void TraceTap::open()
{
    decimator = std::make_unique<ecgtrace::TraceDecimator>();
    ring->reset();
}

void TraceTap::take(const std::int16_t* samples, std::size_t count) noexcept
{
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i)
        clipped += samples[i] >= 32767 || samples[i] <= -32768;
    if (clipped > 0)
        ring->addClipped(clipped);
    std::array<std::int16_t, 128> out; // a block of 11,000 input samples fills it
    std::size_t n = 0;
    decimator->process(samples, count, [&](std::int16_t v) {
        out[n++] = v;
        if (n == out.size()) {
            ring->push(out.data(), n);
            n = 0;
        }
    });
    if (n > 0)
        ring->push(out.data(), n);
}

} // namespace monitor
