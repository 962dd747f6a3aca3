#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

// A lock-free ring of samples from one producer thread (the source's, which records) to
// one consumer thread (the recording's writer). Its cells are allocated once, at
// construction. A write that finds the ring full keeps what fits and counts the rest as
// lost; nothing in the ring is ever overwritten.
//
// Threads: write() on the producer's, read() on the consumer's. The cells are stored and
// loaded through std::atomic_ref; the producer publishes what it wrote with a release
// store of its count and the consumer hands cells back with a release store of its own.
class SampleRing {
public:
    // Rounded up to a power of two.
    explicit SampleRing(std::size_t capacity);

    std::size_t capacity() const { return cells.size(); }

    // Producer: copies as many of the samples as there is room for, counts the rest as
    // lost. Never blocks, allocates or locks.
    void write(const std::int16_t* samples, std::size_t count) noexcept;

    // Consumer: moves up to max of the oldest samples into out; returns how many.
    std::size_t read(std::int16_t* out, std::size_t max) noexcept;

    // Samples that found the ring full, since the last reset.
    std::uint64_t lost() const { return lostCount.load(std::memory_order_acquire); }

    // Empties the ring and clears the lost count, while neither side runs.
    void reset();

private:
    std::vector<std::int16_t> cells;
    std::size_t mask;
    // Samples written and read since the reset; they only grow, and written - read is
    // what the ring holds. Apart, so the two threads do not share a cache line.
    alignas(64) std::atomic<std::uint64_t> writtenCount{0};
    alignas(64) std::atomic<std::uint64_t> readCount{0};
    std::atomic<std::uint64_t> lostCount{0}; // the producer's
};

} // namespace capture
