#pragma once

#include "capture/core/source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace capture {

// A source that forwards another source's samples and hands each block, once it has gone
// on, to a tap of its own: what the tap does with it (brings it into a ring, runs a
// detector on it) is the tap's. Everything else is passed on to the inner source.
//
// A Tap has
//   void open();                                                     the window thread
//   void take(const std::int16_t* samples, std::size_t count) noexcept;  the source's thread
// open() comes at each open of the source, before the inner source can deliver: it starts
// the tap afresh (it may allocate there). take() comes after each block has been handed on;
// it allocates, locks and logs nothing.
//
// Threads: open, start, stop and close on the window thread, passed on to the inner
// source. The tap runs on the thread the inner source delivers from and is the inner
// source's while it is started.
template <class Tap> class TappingSource final : public Source {
public:
    TappingSource(std::unique_ptr<Source> inner, Tap tap)
        : forward(std::move(tap)), inner(std::move(inner))
    {
    }
    TappingSource(const TappingSource&) = delete;
    TappingSource& operator=(const TappingSource&) = delete;

    Status open(SampleSink& sink) override
    {
        // Before the inner source can deliver: nothing runs on the tap yet.
        forward.next = &sink;
        forward.tap.open();
        return inner->open(forward);
    }
    Status start() override { return inner->start(); }
    Status health() override { return inner->health(); }
    Status stopResult() override { return inner->stopResult(); }
    void stop() override { inner->stop(); }
    void close() override { inner->close(); }

    // A factory whose sources tap what the sources of `inner` deliver, each with a tap made
    // of `args` (copies of them, kept in the factory); it makes none when `inner` is empty
    // or makes none.
    template <class... Args> static SourceFactory factory(SourceFactory inner, Args... args)
    {
        return [inner = std::move(inner), ... args = std::move(args)]() -> std::unique_ptr<Source> {
            std::unique_ptr<Source> source = inner ? inner() : nullptr;
            if (!source)
                return nullptr;
            return std::make_unique<TappingSource>(std::move(source), Tap(args...));
        };
    }

private:
    class Forward final : public SampleSink {
    public:
        explicit Forward(Tap tap) : tap(std::move(tap)) {}
        // The source's thread.
        void deliver(const std::int16_t* samples, std::size_t count) noexcept override
        {
            next->deliver(samples, count);
            tap.take(samples, count);
        }

        SampleSink* next = nullptr;
        Tap tap;
    };

    Forward forward;
    // After the tap, so that it goes first: it may deliver into the tap until closed.
    std::unique_ptr<Source> inner;
};

} // namespace capture
