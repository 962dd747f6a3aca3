#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace capture {

// Runs work on a thread of its own and waits for it at most `limit`, so that a call into
// the audio library that never returns (a frozen audio server) does not take the window
// thread with it. Returns true when work finished in time: its thread has then been
// joined, and all it did is visible to the caller. Returns false when it did not: the
// thread runs on, detached, and ends whenever work returns. Work must then own (by
// shared_ptr) whatever it touches, and the caller must leave that alone from here on.
// When no thread can be made, work runs on the caller's thread, without a limit.
template <typename Work> bool runWithin(std::chrono::milliseconds limit, Work work)
{
    // Shared, so that the caller still holds it when the thread cannot be made.
    auto task = std::make_shared<Work>(std::move(work));
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread thread;
    try {
        thread = std::thread([task, done = std::move(done)]() mutable {
            (*task)();
            done.set_value();
        });
    } catch (const std::system_error&) {
        (*task)();
        return true;
    }
    task.reset(); // from here on, the thread's alone
    if (finished.wait_for(limit) == std::future_status::ready) {
        thread.join();
        return true;
    }
    thread.detach();
    return false;
}

// The same for work that leaves something behind for its caller (an open stream, a
// stopped one to close): when the caller has stopped waiting by the time work returns,
// `undo` runs after it, on its thread, since nobody else will see to it. Returns true
// when the caller got what work left: work returned in time, or just as the limit ran
// out; all it did is then visible to the caller.
template <typename Work, typename Undo>
bool runWithin(std::chrono::milliseconds limit, Work work, Undo undo)
{
    // Set by whichever of the work's thread (once work returns) and the caller (once the
    // limit is over) comes first; the second learns from it which came first.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    const bool inTime =
        runWithin(limit, [settled, work = std::move(work), undo = std::move(undo)]() mutable {
            work();
            if (settled->exchange(true, std::memory_order_acq_rel))
                undo();
        });
    return inTime || settled->exchange(true, std::memory_order_acq_rel);
}

} // namespace capture
