#pragma once

#include "capture/core/source.h"
#include "capture/wavein/wavein.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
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

    Status open();
    MMRESULT prepare(WAVEHDR& hdr);
    MMRESULT addBuffer(WAVEHDR& hdr);
    Status start();
    // An error once the device has stopped recording after its open: a start that failed,
    // a fault of the started source, or a reset that found it not responding; ok while it
    // records or when it was never started.
    Status health();
    // Stops the source, then hands the queued header back as done. An error when the
    // source did not stop in time (it does not respond); it writes nothing more all the
    // same.
    Status reset();
    // Resets, then closes the source; an error as for reset(), or when the close did not
    // end in time.
    Status close();

    // Bytes recorded since the open, wrapping at 2^32.
    std::uint32_t position() const { return bytes.load(std::memory_order_acquire); }

    void deliver(const std::int16_t* samples, std::size_t count) noexcept override;

private:
    friend class WaveInTestAccess; // the test support's view of the byte count

    std::unique_ptr<Source> source;
    std::atomic<WAVEHDR*> queued{nullptr};
    std::atomic<bool> accepting{false};
    std::atomic<std::uint32_t> bytes{0};
    bool isOpen = false;               // window thread only
    bool started = false;              // window thread only
    std::optional<Error> startFailure; // window thread only
    std::optional<Error> stopFailure;  // window thread only
};

} // namespace capture
