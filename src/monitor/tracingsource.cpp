#include "monitor/tracingsource.h"

#include <array>

namespace monitor {

TracingSource::TracingSource(std::unique_ptr<capture::Source> inner,
                             std::shared_ptr<ecgtrace::TraceRing> ring)
    : tap(std::move(ring)), inner(std::move(inner))
{
}

capture::Status TracingSource::open(capture::SampleSink& sink)
{
    // Before the inner source can deliver: nothing runs on the tap yet.
    tap.next = &sink;
    tap.decimator = std::make_unique<ecgtrace::TraceDecimator>();
    tap.ring->reset();
    return inner->open(tap);
}

// The source's thread.
void TracingSource::Tap::deliver(const std::int16_t* samples, std::size_t count) noexcept
{
    next->deliver(samples, count);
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

capture::SourceFactory TracingSource::factory(capture::SourceFactory inner,
                                              std::shared_ptr<ecgtrace::TraceRing> ring)
{
    return
        [inner = std::move(inner), ring = std::move(ring)]() -> std::unique_ptr<capture::Source> {
            std::unique_ptr<capture::Source> source = inner ? inner() : nullptr;
            if (!source)
                return nullptr;
            return std::make_unique<TracingSource>(std::move(source), ring);
        };
}

} // namespace monitor
