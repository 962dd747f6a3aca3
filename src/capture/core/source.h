#pragma once

#include "capture/core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace capture {

// Where a capture source hands its samples: the open device of the wave-input service, or
// the next stage of a chain. deliver() runs on the source's own thread (or the caller's,
// for a source played on demand). It only copies: no allocation, no lock, no logging. It
// never blocks.
class SampleSink {
public:
    virtual void deliver(const std::int16_t* samples, std::size_t count) noexcept = 0;

protected:
    ~SampleSink() = default;
};

// A recording device delivering 44,100 Hz mono 16-bit samples. Called from the window's
// thread only, in the order open, start, stop, close (stop and close may come without a
// start). Failures name the source and the reason, in the audio library's words.
class Source {
public:
    virtual ~Source() = default;
    virtual Status open(SampleSink& sink) = 0;
    virtual Status start() = 0;
    // Asked on the window's thread while the source is started: an error once it has
    // stopped delivering (the stream reported an error, ended, or went silent), or
    // ErrorCode::Ended once an input that ends (a file) has delivered its last sample.
    virtual Status health() { return {}; }
    // Returns only when deliver() can no longer be called.
    virtual void stop() = 0;
    virtual void close() = 0;
    // Asked on the window's thread after stop() or close(): an error when the source could
    // not be stopped in time (the recording device does not respond). It delivers nothing
    // more all the same, and everything recorded so far has been handed on.
    virtual Status stopResult() { return {}; }
};

// Makes the source that a device opens: the input chosen for the run, with its filters and
// recording around it. Built where the run starts and handed to the wave-input service.
using SourceFactory = std::function<std::unique_ptr<Source>()>;

} // namespace capture
