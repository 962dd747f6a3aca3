#pragma once

#include "capture/core/tappingsource.h"
#include "ecgtrace/tracedecimator.h"
#include "ecgtrace/tracering.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace monitor {

// The tap of a TracingSource: it counts a block's samples at full scale, brings the block
// down to 500 Hz and pushes it into the ECG window's ring. Each open starts a new decimator
// and empties the ring, so a trace index counts from the open, as the QRS detector's R
// peaks do. It owns the decimator while the inner source is started.
class TraceTap {
public:
    explicit TraceTap(std::shared_ptr<ecgtrace::TraceRing> ring) : ring(std::move(ring)) {}

    void open();                                                        // the window thread
    void take(const std::int16_t* samples, std::size_t count) noexcept; // the source's thread

private:
    std::shared_ptr<ecgtrace::TraceRing> ring;
    std::unique_ptr<ecgtrace::TraceDecimator> decimator; // made afresh at each open
};

// A source whose samples also go, at 500 Hz, into the ECG window's ring (TraceTap).
// TracingSource::factory(inner, ring): a factory whose sources fill `ring` from what the
// sources of `inner` deliver; it makes none when `inner` is empty or makes none.
using TracingSource = capture::TappingSource<TraceTap>;

} // namespace monitor
