#pragma once

#include "capture/core/samplereader.h"
#include "capture/core/source.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace capture {

// Plays a reader into the wave-input service in real time, as a sound card would deliver
// it: while started, a thread of its own wakes about every 20 ms and hands on the samples
// due since the start, floor(elapsed x 44,100) of them on the steady clock. Once the
// reader has ended, the source goes quiet: it delivers silence at the same pace, as a
// sound card with nothing plugged in, and health() says that the input has ended. A stop
// pauses the input where it is; the next start goes on from there. 20 ms: every wake-up
// costs the kernel a round of scheduling, a sound card's callback through the sound server
// wakes far more often (about every 1 ms at a low latency), and each 50 ms refresh still
// finds two or three blocks new.
//
// Threads: open, start, stop and close on the window thread. While started the source's
// thread alone reads the reader and calls deliver(); it allocates, locks and logs nothing.
class PacedSource final : public Source {
public:
    static constexpr std::chrono::milliseconds kTick{20};

    explicit PacedSource(ReaderOpener opener);
    ~PacedSource() override;
    PacedSource(const PacedSource&) = delete;
    PacedSource& operator=(const PacedSource&) = delete;

    // Opens the reader; its failure is the open's.
    Status open(SampleSink& sink) override;
    Status start() override;
    // An error once the reader could not be read to its end (a damaged file): replaying
    // stops there and the window says why. ErrorCode::Ended once the reader came to its
    // true end and its last sample has been handed on.
    Status health() override;
    void stop() override; // joins the thread
    void close() override;

private:
    void run(std::chrono::steady_clock::time_point since) noexcept;

    ReaderOpener opener;
    // Written on the window thread while stopped, used by the source's thread while started.
    std::unique_ptr<SampleReader> reader;
    SampleSink* sink = nullptr;
    std::vector<std::int16_t> block;
    bool readerEnded = false;

    std::thread thread;
    std::atomic<bool> stopping{false};
    // Set (release) by the source's thread once the reader ended with an error; the
    // reader is not read again after it, so its end status can be read after an acquire.
    std::atomic<bool> readFailed{false};
    // Set (release) by the source's thread once the reader came to its true end, after its
    // last samples were handed on.
    std::atomic<bool> inputEnded{false};
};

} // namespace capture
