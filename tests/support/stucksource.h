#pragma once

#include "capture/core/source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace capture {

// A capture source for tests that stands for an audio library under a frozen server: it
// delivers a ramp (0, 1, 2 ... wrapping) from a thread of its own, as a stream's callback
// does, and its open(), start(), stop() or close() can be made to hang until the test lets
// them go. A
// hanging stop() leaves the delivering thread running, the worst a callback can do.
class StuckSource final : public Source {
public:
    enum class Hang { None, Open, Start, Stop, Close };

    // Shared between the test and the source, which may outlive the device that made it.
    struct Script {
        explicit Script(Hang hang) : hang(hang) {}
        const Hang hang;
        std::atomic<std::uint64_t> delivered{0}; // samples handed to the sink
        std::atomic<bool> closed{false};
        std::atomic<bool> destroyed{false};

        // Lets a hanging call return, now or when it comes.
        void release();
        // Blocks while the call is told to hang and not released.
        void hangIf(Hang call);

    private:
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false; // under mutex
    };

    explicit StuckSource(std::shared_ptr<Script> script) : script(std::move(script)) {}
    ~StuckSource() override;

    Status open(SampleSink& target) override;
    Status start() override;
    void stop() override;
    void close() override;

private:
    void run() noexcept;
    void end();

    std::shared_ptr<Script> script;
    SampleSink* sink = nullptr;
    std::atomic<bool> running{false};
    std::thread thread; // delivers while running
};

} // namespace capture
