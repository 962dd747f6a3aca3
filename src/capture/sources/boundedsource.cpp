#include "capture/sources/boundedsource.h"

#include "capture/core/boundedcall.h"

#include <atomic>
#include <string>
#include <thread>

namespace capture {

namespace {

std::string durationText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

} // namespace

// What the inner source, this source and a thread running a call on the inner source
// share. The gate between the inner source and the next sink is the inner source's sink.
struct BoundedSource::Shared final : public SampleSink {
    // The inner source's thread: hands the block on while connected, and counts itself in
    // while it does, so that disconnect() knows when no delivery can still reach the next
    // sink. Sequentially consistent: a delivery either finds the gate closed or is seen
    // under way by disconnect().
    void deliver(const std::int16_t* samples, std::size_t count) noexcept override
    {
        inside.fetch_add(1, std::memory_order_seq_cst);
        if (SampleSink* to = next.load(std::memory_order_seq_cst))
            to->deliver(samples, count);
        inside.fetch_sub(1, std::memory_order_release);
    }

    // The window thread. Returns once no delivery can reach the next sink: a delivery only
    // copies, so this waits no longer than one block's copy, whatever the inner source does.
    void disconnect()
    {
        next.store(nullptr, std::memory_order_seq_cst);
        while (inside.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

    std::atomic<SampleSink*> next{nullptr};
    std::atomic<int> inside{0};
    // After the gate, so that it goes first: it may deliver into the gate until destroyed.
    std::unique_ptr<Source> inner;
};

BoundedSource::BoundedSource(std::unique_ptr<Source> inner, std::chrono::milliseconds limit)
    : shared(std::make_shared<Shared>()), limit(limit)
{
    shared->inner = std::move(inner);
}

BoundedSource::~BoundedSource()
{
    if (isOpen)
        close();
}

Status BoundedSource::open(SampleSink& target)
{
    if (!shared)
        return *failure;
    sink = &target;
    shared->next.store(sink, std::memory_order_seq_cst);
    auto result = std::make_shared<Status>();
    const bool inTime = runWithin(
        limit, [state = shared, result] { *result = state->inner->open(*state); },
        // Too late: opened all the same, for nobody.
        [state = shared, result] {
            if (result->ok())
                state->inner->close();
        });
    if (!inTime) {
        letGo("opening");
        sink = nullptr;
        return *failure;
    }
    isOpen = result->ok();
    if (!isOpen) {
        shared->disconnect();
        sink = nullptr;
    }
    return *result;
}

Status BoundedSource::start()
{
    if (!shared)
        return *failure;
    shared->next.store(sink, std::memory_order_seq_cst); // a stop disconnected the gate
    auto result = std::make_shared<Status>();
    const bool inTime = runWithin(
        limit, [state = shared, result] { *result = state->inner->start(); },
        // Too late: started all the same, for nobody.
        [state = shared] {
            state->inner->stop();
            state->inner->close();
        });
    if (!inTime) {
        letGo("starting");
        return *failure;
    }
    return *result;
}

Status BoundedSource::health()
{
    return shared ? shared->inner->health() : Status(*failure);
}

void BoundedSource::stop()
{
    bounded("stopping", true, [](Source& inner) { inner.stop(); });
}

void BoundedSource::close()
{
    if (!isOpen)
        return;
    bounded("closing", false, [](Source& inner) { inner.close(); });
    isOpen = false;
    sink = nullptr;
}

Status BoundedSource::stopResult()
{
    return failure ? Status(*failure) : Status();
}

template <typename Call>
void BoundedSource::bounded(const char* what, bool closeIfAbandoned, Call call)
{
    if (!shared)
        return;
    const bool inTime = runWithin(
        limit, [state = shared, call] { call(*state->inner); },
        // Too late: the window thread has let the inner source go.
        [state = shared, closeIfAbandoned] {
            if (closeIfAbandoned)
                state->inner->close();
        });
    if (inTime) {
        shared->disconnect();
        return;
    }
    letGo(what);
}

void BoundedSource::letGo(const char* what)
{
    shared->disconnect();
    failure = Error{ErrorCode::Failed, std::string("the recording device does not respond: ") +
                                           what + " it took longer than " + durationText(limit)};
    shared.reset(); // the call's thread's alone from here on; it destroys the inner source
}

} // namespace capture
