#include "monitor/beatchannel.h"

namespace monitor {

void BeatChannel::push(const detect::Beat& beat) noexcept
{
    const std::uint64_t w = written.load(std::memory_order_relaxed);
    if (w - read.load(std::memory_order_acquire) >= kCapacity) {
        lost.fetch_add(1, std::memory_order_release);
        return;
    }
    std::atomic_ref<std::uint64_t>(peaks[w % kCapacity])
        .store(beat.peakSample, std::memory_order_relaxed);
    std::atomic_ref<char>(types[w % kCapacity]).store(beat.type, std::memory_order_relaxed);
    std::atomic_ref<float>(pWaves[w % kCapacity]).store(beat.pWave, std::memory_order_relaxed);
    std::atomic_ref<float>(organisations[w % kCapacity])
        .store(beat.organisation, std::memory_order_relaxed);
    written.store(w + 1, std::memory_order_release); // publishes the cell
}

bool BeatChannel::pop(detect::Beat& beat) noexcept
{
    const std::uint64_t r = read.load(std::memory_order_relaxed);
    if (r == written.load(std::memory_order_acquire))
        return false;
    beat.peakSample =
        std::atomic_ref<std::uint64_t>(peaks[r % kCapacity]).load(std::memory_order_relaxed);
    beat.type = std::atomic_ref<char>(types[r % kCapacity]).load(std::memory_order_relaxed);
    beat.pWave = std::atomic_ref<float>(pWaves[r % kCapacity]).load(std::memory_order_relaxed);
    beat.organisation =
        std::atomic_ref<float>(organisations[r % kCapacity]).load(std::memory_order_relaxed);
    read.store(r + 1, std::memory_order_release); // hands the cell back
    return true;
}

void BeatChannel::reset() noexcept
{
    written.store(0, std::memory_order_relaxed);
    read.store(0, std::memory_order_relaxed);
    seen.store(0, std::memory_order_relaxed);
    lost.store(0, std::memory_order_release);
}

} // namespace monitor
