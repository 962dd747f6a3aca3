#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace capture {

// Where a capture source hands its samples: the open device of the wave-input service.
// deliver() runs on the source's own thread (or the caller's, for a scripted source). It
// only copies: no allocation, no lock, no logging. It never blocks.
class SampleSink {
public:
    virtual void deliver(const std::int16_t* samples, std::size_t count) noexcept = 0;

protected:
    ~SampleSink() = default;
};

// Result of opening a source. code 0 is success; otherwise code is one of the wave-input
// result codes and reason says which source failed and why, in the audio library's words.
struct OpenResult {
    std::uint32_t code = 0;
    std::string reason;
    bool leaveHandleZero = false; // success without a handle: a fault for tests
};

// A recording device delivering 44,100 Hz mono 16-bit samples. Called from the window's
// thread only, in the order open, start, stop, close (stop and close may come without a
// start).
class Source {
public:
    virtual ~Source() = default;
    virtual OpenResult open(SampleSink& sink) = 0;
    virtual bool start() = 0;
    // Why the last start() failed, in the audio library's words; empty when unknown.
    virtual std::string startError() const { return {}; }
    // Asked on the window's thread while the source is started: why it has stopped
    // delivering (the stream reported an error, ended, or went silent), in the audio
    // library's words; empty while it works. A source that reached the end of its input
    // and goes on delivering silence has not failed.
    virtual std::string fault() { return {}; }
    // Returns only when deliver() can no longer be called.
    virtual void stop() = 0;
    virtual void close() = 0;
};

// What WAVE_MAPPER opens. The default makes a PortAudio source on the default input.
using SourceFactory = std::function<std::unique_ptr<Source>()>;
void setSourceFactory(SourceFactory factory); // empty: back to the default
std::unique_ptr<Source> makeSource();

} // namespace capture
