#pragma once

#include "capture/core/source.h"
#include "ecgtrace/tracedecimator.h"
#include "ecgtrace/tracering.h"

#include <memory>

namespace monitor {

// A source whose samples also go, at 500 Hz, into the ECG window's ring: its tap hands
// each block on first, then counts the samples at full scale, brings the block down to
// 500 Hz and pushes it into the ring. Each open starts a new decimator and empties the
// ring, so a trace index counts from the open, as the QRS detector's R peaks do.
//
// Threads: open, start, stop and close on the window thread, passed on to the inner
// source. The tap runs on the thread the inner source delivers from; it owns the decimator
// while the inner source is started, and allocates, locks and logs nothing.
class TracingSource final : public capture::Source {
public:
    TracingSource(std::unique_ptr<capture::Source> inner,
                  std::shared_ptr<ecgtrace::TraceRing> ring);
    TracingSource(const TracingSource&) = delete;
    TracingSource& operator=(const TracingSource&) = delete;

    capture::Status open(capture::SampleSink& sink) override;
    capture::Status start() override { return inner->start(); }
    capture::Status health() override { return inner->health(); }
    capture::Status stopResult() override { return inner->stopResult(); }
    void stop() override { inner->stop(); }
    void close() override { inner->close(); }

    // A factory whose sources fill `ring` from what the sources of `inner` deliver; it
    // makes none when `inner` is empty or makes none.
    static capture::SourceFactory factory(capture::SourceFactory inner,
                                          std::shared_ptr<ecgtrace::TraceRing> ring);

private:
    class Tap final : public capture::SampleSink {
    public:
        explicit Tap(std::shared_ptr<ecgtrace::TraceRing> ring) : ring(std::move(ring)) {}
        void deliver(const std::int16_t* samples, std::size_t count) noexcept override;

        capture::SampleSink* next = nullptr;
        std::shared_ptr<ecgtrace::TraceRing> ring;
        std::unique_ptr<ecgtrace::TraceDecimator> decimator; // made afresh at each open
    };

    Tap tap;
    // After the tap, so that it goes first: it may deliver into the tap until closed.
    std::unique_ptr<capture::Source> inner;
};

} // namespace monitor
