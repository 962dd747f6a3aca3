// The trace's ring: what it keeps, in order, across wraps and hours, and what a reader
// gets while the producer races it round the ring.

#include "ecgtrace/tracering.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The value pushed as sample `index`.
std::int16_t valueOf(std::uint64_t index)
{
    return std::int16_t(index % 30011);
}

void pushRun(ecgtrace::TraceRing& ring, std::uint64_t& next, std::size_t count)
{
    std::vector<std::int16_t> block(count);
    for (auto& v : block)
        v = valueOf(next++);
    ring.push(block.data(), block.size());
}

void expectInOrder(const std::vector<std::int16_t>& got, std::uint64_t first)
{
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], valueOf(first + i)) << "at index " << first + i;
}

// Blocks of awkward sizes, one larger than the ring itself: the ring keeps exactly its
// last `capacity` samples, in order, whatever the wraps.
TEST(TraceRing, KeepsTheLastSamplesInOrderAcrossWraps)
{
    ecgtrace::TraceRing ring(1000);
    std::uint64_t next = 0;
    std::vector<std::int16_t> got;
    for (const std::size_t block : {7, 993, 1, 1500, 333, 999, 2})
        pushRun(ring, next, block);
    EXPECT_EQ(ring.written(), next);
    EXPECT_EQ(ring.oldest(), next - 1000);
    const std::uint64_t first = ring.read(0, next, got);
    EXPECT_EQ(first, next - 1000);
    ASSERT_EQ(got.size(), 1000u);
    expectInOrder(got, first);

    // A part of it, and a range past the newest held to what is there.
    const std::uint64_t part = ring.read(next - 10, next + 50, got);
    EXPECT_EQ(part, next - 10);
    ASSERT_EQ(got.size(), 10u);
    expectInOrder(got, part);

    ring.reset();
    EXPECT_EQ(ring.written(), 0u);
    EXPECT_EQ(ring.read(0, 100, got), 0u);
    EXPECT_TRUE(got.empty());
}

// Three hours at 500 Hz: the ring stays at 30 minutes (1.8 MB) and holds the last of them.
TEST(TraceRing, ThreeHoursKeepThirtyMinutes)
{
    ecgtrace::TraceRing ring;
    ASSERT_EQ(ring.capacity(), 900'000u);
    std::uint64_t next = 0;
    const std::uint64_t hours = 3ull * 3600 * ecgtrace::TraceRing::kRate;
    while (next < hours)
        pushRun(ring, next, 441); // about a second of the sound card's blocks, decimated
    EXPECT_EQ(ring.capacity(), 900'000u);
    std::vector<std::int16_t> got;
    const std::uint64_t first = ring.read(0, next, got);
    EXPECT_EQ(first, next - 900'000);
    ASSERT_EQ(got.size(), 900'000u);
    expectInOrder(got, first);
}

// A reader racing a producer that laps a small ring again and again: whatever it gets is a
// run of consecutive samples starting at the index read() says, never a half-new copy.
TEST(TraceRing, AReaderRacingTheProducerGetsOnlyWholeRuns)
{
    ecgtrace::TraceRing ring(256);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::uint64_t next = 0;
        while (next < 2'000'000)
            pushRun(ring, next, 37);
        done = true;
    });
    std::vector<std::int16_t> got;
    std::size_t reads = 0;
    while (!done || reads == 0) {
        const std::uint64_t w = ring.written();
        const std::uint64_t first = ring.read(w > 256 ? w - 256 : 0, w, got);
        expectInOrder(got, first);
        ++reads;
    }
    producer.join();
}

} // namespace
