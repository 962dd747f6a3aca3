#include "capture/wavein/waveindevice.h"

#include <algorithm>

namespace capture {

namespace {

std::atomic_ref<std::uint32_t> flagsOf(WAVEHDR& hdr)
{
    return std::atomic_ref<std::uint32_t>(hdr.dwFlags);
}

} // namespace

WaveInDevice::WaveInDevice(std::unique_ptr<Source> source) : source(std::move(source)) {}

WaveInDevice::~WaveInDevice()
{
    if (isOpen)
        (void)close(); // nobody is left to tell of a device that does not respond
}

Status WaveInDevice::open()
{
    Status result = source->open(*this);
    isOpen = result.ok();
    return result;
}

MMRESULT WaveInDevice::prepare(WAVEHDR& hdr)
{
    const std::uint32_t flags = flagsOf(hdr).load(std::memory_order_acquire);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    flagsOf(hdr).store(flags | WHDR_PREPARED, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::addBuffer(WAVEHDR& hdr)
{
    // deliver() clears the queued pointer before it marks the header done, so a header
    // still flagged in the queue may already have left it: it is busy either way.
    const std::uint32_t flags = flagsOf(hdr).load(std::memory_order_acquire);
    if (queued.load(std::memory_order_acquire) != nullptr || (flags & WHDR_INQUEUE))
        return WAVERR_STILLPLAYING;
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    const auto address = reinterpret_cast<std::uintptr_t>(hdr.lpData);
    if (!hdr.lpData || hdr.dwBufferLength == 0 ||
        address % std::atomic_ref<std::int16_t>::required_alignment != 0)
        return MMSYSERR_INVALPARAM;

    std::atomic_ref<std::uint32_t>(hdr.dwBytesRecorded).store(0, std::memory_order_relaxed);
    flagsOf(hdr).store(WHDR_PREPARED | WHDR_INQUEUE, std::memory_order_relaxed);
    queued.store(&hdr, std::memory_order_release); // publishes the words above
    return MMSYSERR_NOERROR;
}

Status WaveInDevice::start()
{
    if (started)
        return {};
    // Accept before starting, so the source's first block is not lost.
    accepting.store(true, std::memory_order_release);
    Status result = source->start();
    if (!result) {
        accepting.store(false, std::memory_order_release);
        startFailure = result.error();
        return result;
    }
    started = true;
    startFailure.reset();
    return result;
}

Status WaveInDevice::health()
{
    if (stopFailure)
        return *stopFailure;
    if (startFailure)
        return Error{startFailure->code,
                     startFailure->reason.empty() ? "it did not start" : startFailure->reason};
    return started ? source->health() : Status();
}

Status WaveInDevice::reset()
{
    accepting.store(false, std::memory_order_release);
    source->stop(); // from here on, no deliver() runs
    started = false;
    startFailure.reset();
    if (WAVEHDR* hdr = queued.exchange(nullptr, std::memory_order_acq_rel))
        flagsOf(*hdr).store(WHDR_DONE | WHDR_PREPARED, std::memory_order_release);
    Status stopped = source->stopResult();
    if (!stopped)
        stopFailure = stopped.error();
    return stopped;
}

Status WaveInDevice::close()
{
    (void)reset(); // its failure stays in the source's stopResult()
    source->close();
    isOpen = false;
    return source->stopResult();
}

// The source's thread. Copies into the queued buffer only: no allocation, lock or log.
void WaveInDevice::deliver(const std::int16_t* samples, std::size_t count) noexcept
{
    if (count == 0 || !accepting.load(std::memory_order_acquire))
        return;
    WAVEHDR* hdr = queued.load(std::memory_order_acquire);
    if (!hdr)
        return;

    // While queued, the header's words belong to this thread; the window thread wrote
    // lpData and dwBufferLength before it published the header and does not change them.
    const std::uint32_t capacity = hdr->dwBufferLength / 2; // whole samples
    std::atomic_ref<std::uint32_t> recorded(hdr->dwBytesRecorded);
    const std::uint32_t filled = recorded.load(std::memory_order_relaxed) / 2;
    const auto n = std::uint32_t(std::min<std::size_t>(count, capacity - filled));

    auto* out = reinterpret_cast<std::int16_t*>(hdr->lpData) + filled;
    for (std::uint32_t i = 0; i < n; ++i)
        std::atomic_ref<std::int16_t>(out[i]).store(samples[i], std::memory_order_relaxed);
    recorded.store((filled + n) * 2, std::memory_order_release);

    const bool full = filled + n == capacity;
    // A full buffer of odd length also counts its last byte, which holds no sample, so
    // the position modulo the length stays the write offset.
    const std::uint32_t added = n * 2 + (full ? hdr->dwBufferLength % 2 : 0);
    bytes.store(bytes.load(std::memory_order_relaxed) + added, std::memory_order_release);

    if (full) {
        // Leave the queue first: once the header reads done, the window thread may queue
        // it again. The rest of the block is dropped.
        queued.store(nullptr, std::memory_order_release);
        flagsOf(*hdr).store(WHDR_DONE | WHDR_PREPARED, std::memory_order_release);
    }
}

} // namespace capture
