/*
 * Puts a filter between an inner source and the sink given to open. The inner source delivers into
 * the stage, which filters and hands on within the same call, so open has to set the sink before
 * anything is delivered.
 */
#include "capture/dsp/filteringsource.h"

#include <algorithm>

namespace capture {

FilteringSource::FilteringSource(std::unique_ptr<Source> inner, const FilterSettings& settings)
    : stage(settings), inner(std::move(inner))
{
}

Status FilteringSource::open(SampleSink& sink)
{
    // Before the inner source can deliver: nothing runs on the stage yet.
    stage.next = &sink;
    stage.filter.reset();
    return inner->open(stage);
}

void FilteringSource::Stage::deliver(const std::int16_t* samples, std::size_t count) noexcept
{
    // A block of 10,000 samples goes on as 4096, 4096 and 1808; an empty one delivers nothing.
    while (count > 0) {
        const std::size_t n = std::min(count, scratch.size());
        filter.process(samples, scratch.data(), n);
        next->deliver(scratch.data(), n);
        samples += n;
        count -= n;
    }
}

SourceFactory FilteringSource::factory(SourceFactory inner, const FilterSettings& settings)
{
    return [inner = std::move(inner), settings]() -> std::unique_ptr<Source> {
        std::unique_ptr<Source> source = inner ? inner() : nullptr;
        if (!source)
            return nullptr;
        return std::make_unique<FilteringSource>(std::move(source), settings);
    };
}

} // namespace capture
