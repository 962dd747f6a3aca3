#pragma once

#include "capture/core/source.h"
#include "capture/dsp/signalfilter.h"

#include <array>
#include <cstdint>
#include <memory>

namespace capture {

// A source whose samples go through a SignalFilter on their way to the device: the inner
// source delivers into this source's stage, which filters each block into a scratch
// buffer of its own and hands that on. Each open starts the filters afresh.
//
// Threads: open, start, stop and close on the window thread, passed on to the inner
// source. The stage runs on whichever thread the inner source delivers from; it owns the
// filter's state and the scratch buffer while the inner source is started.
class FilteringSource final : public Source {
public:
    FilteringSource(std::unique_ptr<Source> inner, const FilterSettings& settings);
    FilteringSource(const FilteringSource&) = delete;
    FilteringSource& operator=(const FilteringSource&) = delete;

    Status open(SampleSink& sink) override;
    Status start() override { return inner->start(); }
    Status health() override { return inner->health(); }
    Status stopResult() override { return inner->stopResult(); }
    void stop() override { inner->stop(); }
    void close() override { inner->close(); }

    // A factory whose sources filter the sources that `inner` makes; it makes none when
    // `inner` is empty or makes none.
    static SourceFactory factory(SourceFactory inner, const FilterSettings& settings);

private:
    class Stage final : public SampleSink {
    public:
        explicit Stage(const FilterSettings& settings) : filter(settings) {}
        void deliver(const std::int16_t* samples, std::size_t count) noexcept override;

        SignalFilter filter;
        SampleSink* next = nullptr;
        // Blocks longer than this are filtered and handed on a piece at a time.
        std::array<std::int16_t, 4096> scratch{};
    };

    Stage stage;
    // After the stage, so that it goes first: it may deliver into the stage until closed.
    std::unique_ptr<Source> inner;
};

} // namespace capture
