#pragma once

#include "capture/core/tappingsource.h"
#include "detect/beat.h"
#include "monitor/beatchannel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace analysis {

// The tap of a ReplayingSource: it hands the channel each beat of `peaks` once the samples
// that settle it have gone on: 300 ms after its R peak, or at the input's end. Each open
// starts again from the first beat and empties the channel.
class ReplayTap {
public:
    // `peaks`: the beats (R peaks in 44,100 Hz samples from the input's first, and classes), in
    // order; `end`: the length of the stream, by which every beat is settled.
    ReplayTap(std::shared_ptr<const std::vector<detect::Beat>> peaks, std::uint64_t end,
              std::shared_ptr<monitor::BeatChannel> beats)
        : peaks(std::move(peaks)), end(end), beats(std::move(beats))
    {
    }

    void open();                                                        // the window thread
    void take(const std::int16_t* samples, std::size_t count) noexcept; // the source's thread

private:
    std::shared_ptr<const std::vector<detect::Beat>> peaks;
    std::uint64_t end = 0;
    std::shared_ptr<monitor::BeatChannel> beats;
    std::uint64_t fed = 0;    // samples since the open
    std::size_t nextBeat = 0; // the first beat not handed on
};

// A source that hands the window the beats a pass without it found (BeatPass), each as
// the samples it is settled by go through to the device (ReplayTap). So a run with the
// window shows the very beats a run without it finds, where the detector saw the record at
// the working rate rather than the window's 44,100 Hz stream. It stands where
// monitor::DetectingSource stands, with the same channel.
// ReplayingSource::factory(inner, peaks, end, beats): a factory whose sources replay
// `peaks` along what the sources of `inner` deliver; it makes none when `inner` is empty
// or makes none.
using ReplayingSource = capture::TappingSource<ReplayTap>;

} // namespace analysis
