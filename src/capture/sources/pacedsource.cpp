#include "capture/sources/pacedsource.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <system_error>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

// Samples a recording at 44,100 Hz has made after `elapsed`, rounded down. Whole seconds
// and the rest are scaled apart, so the products stay far inside 64 bits.
std::uint64_t samplesBy(Clock::duration elapsed)
{
    const auto ns = std::uint64_t(std::chrono::nanoseconds(elapsed).count());
    constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
    return ns / kNsPerSecond * kSamplesPerSecond +
           ns % kNsPerSecond * kSamplesPerSecond / kNsPerSecond;
}

// Samples handed on at a time: 20 ms are 882, more only when the thread was held up.
constexpr std::size_t kBlock = 2048;

} // namespace

PacedSource::PacedSource(ReaderOpener opener) : opener(std::move(opener)), block(kBlock) {}

PacedSource::~PacedSource()
{
    close();
}

Status PacedSource::open(SampleSink& target)
{
    auto opened = opener();
    if (!opened)
        return opened.error();
    reader = std::move(opened).value();
    readerEnded = false;
    readFailed.store(false, std::memory_order_relaxed); // the thread is not running
    inputEnded.store(false, std::memory_order_relaxed);
    sink = &target;
    return {};
}

Status PacedSource::start()
{
    if (thread.joinable())
        return {};
    if (!reader)
        return Error{ErrorCode::Failed, "The input is not open."};
    stopping.store(false, std::memory_order_relaxed);
    try {
        thread = std::thread(&PacedSource::run, this, Clock::now());
    } catch (const std::system_error& e) {
        return Error{ErrorCode::Failed,
                     std::string("The input's thread did not start: ") + e.what()};
    }
    return {};
}

Status PacedSource::health()
{
    if (readFailed.load(std::memory_order_acquire))
        return reader->endStatus();
    if (inputEnded.load(std::memory_order_acquire))
        return Error{ErrorCode::Ended, "The input has come to its end."};
    return {};
}

void PacedSource::stop()
{
    if (!thread.joinable())
        return;
    stopping.store(true, std::memory_order_release);
    thread.join(); // within a tick: the thread checks between sleeps
}

void PacedSource::close()
{
    stop();
    reader.reset();
    sink = nullptr;
}

// The source's thread.
void PacedSource::run(Clock::time_point since) noexcept
{
    std::uint64_t delivered = 0;
    Clock::time_point wake = since;
    while (!stopping.load(std::memory_order_acquire)) {
        wake += kTick;
        std::this_thread::sleep_until(wake);
        const Clock::time_point now = Clock::now();
        if (now - wake > kTick)
            wake = now; // held up: wake a tick from now rather than in a burst
        const std::uint64_t due = samplesBy(now - since);
        while (delivered < due && !stopping.load(std::memory_order_acquire)) {
            const auto n = std::size_t(std::min<std::uint64_t>(due - delivered, block.size()));
            const bool endedBefore = readerEnded;
            const std::size_t got = readerEnded ? 0 : reader->read(block.data(), n);
            if (got < n) {
                if (!readerEnded && !reader->endStatus())
                    readFailed.store(true, std::memory_order_release);
                readerEnded = true;
                std::fill(block.begin() + std::ptrdiff_t(got), block.begin() + std::ptrdiff_t(n),
                          std::int16_t(0));
            }
            sink->deliver(block.data(), n);
            delivered += n;
            if (readerEnded && !endedBefore)
                inputEnded.store(true, std::memory_order_release);
        }
    }
}

} // namespace capture
