#include "capture/inputs/sourcechain.h"

#include "capture/dsp/filteringsource.h"

namespace capture {

SourceFactory chainSources(SourceFactory input, const FilterSettings& filters,
                           std::shared_ptr<Recording> recording)
{
    SourceFactory chain = std::move(input);
    if (filters.any())
        chain = FilteringSource::factory(std::move(chain), filters);
    if (recording)
        chain = RecordingSource::factory(std::move(chain), std::move(recording));
    return chain;
}

} // namespace capture
