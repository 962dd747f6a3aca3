#pragma once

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

} // namespace capture
