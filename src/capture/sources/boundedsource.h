#pragma once

#include "capture/core/source.h"

#include <chrono>
#include <memory>
#include <optional>

namespace capture {

// A source whose open, start, stop and close never hold the window thread for longer than
// a limit: they run on a thread of their own, and when the inner source's call has not
// returned by then (a frozen audio server: PortAudio waits for it, or for its callback
// thread, for good), the inner source is abandoned to that thread. From then on nothing
// it delivers is handed on, the open or start that was given up, stopResult() and every
// later call say that the recording device does not respond, and close() and the
// destructor return at once. Should the call return some day, the abandoned thread closes
// (and, for a start, first stops) the inner source, if it was left open, and destroys it.
//
// Threads: open, start, health, stop and close on the window thread; the inner source's
// open, start, stop and close on the threads of the bound, one at a time, its health() on
// the window thread. The inner source
// delivers into a gate that this source and an abandoned thread share; it hands each
// block on only while connected, and stop() disconnects it before it returns, so the
// next sink is never called once stop() has returned, whatever the inner source does.
class BoundedSource final : public Source {
public:
    static constexpr std::chrono::milliseconds kLimit{2000};

    explicit BoundedSource(std::unique_ptr<Source> inner, std::chrono::milliseconds limit = kLimit);
    ~BoundedSource() override;
    BoundedSource(const BoundedSource&) = delete;
    BoundedSource& operator=(const BoundedSource&) = delete;

    Status open(SampleSink& sink) override;
    Status start() override;
    Status health() override;
    void stop() override;
    void close() override;
    Status stopResult() override;

private:
    struct Shared;
    // Runs call (stop or close) on the inner source within the limit; abandons it if not,
    // and then closes it on the call's thread once the call returns, if asked to.
    template <typename Call> void bounded(const char* what, bool closeIfAbandoned, Call call);
    // Abandons the inner source to a call that is still under way.
    void letGo(const char* what);

    std::shared_ptr<Shared> shared; // nullptr once abandoned
    std::chrono::milliseconds limit;
    SampleSink* sink = nullptr; // while open
    bool isOpen = false;
    std::optional<Error> failure; // why the inner source was abandoned
};

} // namespace capture
