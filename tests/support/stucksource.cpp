#include "stucksource.h"

#include <array>
#include <chrono>

namespace capture {

void StuckSource::Script::release()
{
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
}

void StuckSource::Script::hangIf(Hang call)
{
    if (call != hang)
        return;
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return released; });
}

StuckSource::~StuckSource()
{
    end();
    script->destroyed.store(true, std::memory_order_release);
}

Status StuckSource::open(SampleSink& target)
{
    script->hangIf(Hang::Open);
    sink = &target;
    return {};
}

Status StuckSource::start()
{
    script->hangIf(Hang::Start);
    running.store(true, std::memory_order_relaxed);
    thread = std::thread([this] { run(); });
    return {};
}

void StuckSource::stop()
{
    script->hangIf(Hang::Stop);
    end();
}

void StuckSource::close()
{
    end();
    script->hangIf(Hang::Close);
    script->closed.store(true, std::memory_order_release);
}

void StuckSource::end()
{
    running.store(false, std::memory_order_relaxed);
    if (thread.joinable())
        thread.join();
}

// Blocks of 1 ms, as fast as a device would send them.
void StuckSource::run() noexcept
{
    std::array<std::int16_t, 44> block{};
    std::uint16_t next = 0;
    while (running.load(std::memory_order_relaxed)) {
        for (auto& sample : block)
            sample = std::int16_t(next++);
        sink->deliver(block.data(), block.size());
        script->delivered.fetch_add(block.size(), std::memory_order_release);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace capture
