#pragma once

#include "capture/core/tappingsource.h"
#include "detect/qrsdetector.h"
#include "ecgtrace/tracering.h"
#include "monitor/beatchannel.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace monitor {

// The tap of a DetectingSource: it feeds each block to a QRS detector of its own and
// pushes the beats into the channel. Each open starts a new detector and empties the
// channel: a beat's R peak counts samples from the open. With `noiseTo`, it also puts the
// detector's noise measure there after each block, for the signal's quality (the ring's
// reset at the open clears it). It owns the detector while the inner source is started.
class DetectTap {
public:
    // `sourceRate`: the rate the input had before it was brought to 44,100 Hz (a record's
    // own), for the detector's pacing spikes (detect::QrsDetector). `noiseTo`, if given,
    // receives the detector's noise measure after each block.
    explicit DetectTap(std::shared_ptr<BeatChannel> beats, double sourceRate = detect::kInputRate,
                       std::shared_ptr<ecgtrace::TraceRing> noiseTo = nullptr)
        : beats(std::move(beats)), sourceRate(sourceRate), noiseTo(std::move(noiseTo))
    {
    }

    void open();                                                        // the window thread
    void take(const std::int16_t* samples, std::size_t count) noexcept; // the source's thread

private:
    std::shared_ptr<BeatChannel> beats;
    double sourceRate;
    std::shared_ptr<ecgtrace::TraceRing> noiseTo;  // may be empty
    std::unique_ptr<detect::QrsDetector> detector; // made afresh at each open
};

// A source whose samples the QRS detector sees on their way to the device (DetectTap),
// after they have been handed on. So the detector sees every sample of the input, also
// those the device drops while its buffer waits to be handed back.
// DetectingSource::factory(inner, beats[, sourceRate[, noiseTo]]): a factory whose sources
// detect beats in what the sources of `inner` deliver; it makes none when `inner` is empty
// or makes none.
using DetectingSource = capture::TappingSource<DetectTap>;

} // namespace monitor
