#pragma once

#include "detect/beat.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace monitor {

// The beats the QRS detector finds on the capture thread, on their way to the window
// thread, which takes them at its next refresh; and how many samples the detector has
// seen, so that the window can place a beat's R peak in its capture buffer.
//
// Threads: push() and passed() on the capture thread only (one producer), pop() and
// samplesPassed() on the window thread only (one consumer); they share the ring's cells
// and counts through atomics only (release to publish, acquire to read). reset() while the
// capture thread is not delivering (before a device starts).
class BeatChannel {
public:
    static constexpr std::size_t kCapacity = 64; // beats: over 15 s at 250 per minute

    // Capture thread. A beat that finds the ring full is dropped and counted.
    void push(const detect::Beat& beat) noexcept;
    // Capture thread: the detector has now seen `samples` samples since the reset, each
    // of them already handed on to the device.
    void passed(std::uint64_t samples) noexcept { seen.store(samples, std::memory_order_release); }

    // Window thread: the oldest beat not taken yet; false when there is none.
    bool pop(detect::Beat& beat) noexcept;
    std::uint64_t samplesPassed() const noexcept { return seen.load(std::memory_order_acquire); }
    std::uint64_t dropped() const noexcept { return lost.load(std::memory_order_acquire); }

    void reset() noexcept;

private:
    std::array<std::uint64_t, kCapacity> peaks{}; // cells, through std::atomic_ref
    std::array<char, kCapacity> types{};          // each beat's class, likewise
    std::array<float, kCapacity> pWaves{};        // each beat's P-wave presence, likewise
    std::array<float, kCapacity> organisations{}; // and its atrial organisation
    alignas(64) std::atomic<std::uint64_t> written{0};
    alignas(64) std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> seen{0};
    std::atomic<std::uint64_t> lost{0};
};

} // namespace monitor
