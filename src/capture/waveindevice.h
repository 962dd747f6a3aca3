#pragma once

#include "capture/source.h"
#include "capture/wavein.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace capture {

// One open wave-input device: owns its capture source and is the sink the source
// delivers into. Every member function except deliver() runs on the window thread.
//
// Shared with the source's thread, through atomics only: the queued header (published
// with release once the window thread has written its words), the accepting flag, the
// byte position and, while a header is queued, its sample data, dwBytesRecorded and
// dwFlags. The source's thread alone writes the position and a queued header's words.
class WaveInDevice final : public SampleSink {
public:
    explicit WaveInDevice(std::unique_ptr<Source> source);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    OpenResult open();
    MMRESULT prepare(WAVEHDR& hdr);
    MMRESULT addBuffer(WAVEHDR& hdr);
    bool start();
    std::string startError() const { return source->startError(); }
    // Why the device stopped recording after its open: a start that failed, or a fault of
    // the started source; empty while it records or when it was never started.
    std::string fault();
    // Stops the source, then hands the queued header back as done.
    void reset();
    // Resets, then closes the source.
    void close();

    // Bytes recorded since the open, wrapping at 2^32.
    std::uint32_t position() const { return bytes.load(std::memory_order_acquire); }
    // For tests: while nothing is being delivered, makes the count go on from bytes.
    void presetPosition(std::uint32_t value) { bytes.store(value, std::memory_order_release); }

    void deliver(const std::int16_t* samples, std::size_t count) noexcept override;

private:
    std::unique_ptr<Source> source;
    std::atomic<WAVEHDR*> queued{nullptr};
    std::atomic<bool> accepting{false};
    std::atomic<std::uint32_t> bytes{0};
    bool isOpen = false;      // window thread only
    bool started = false;     // window thread only
    bool startFailed = false; // window thread only
};

} // namespace capture
