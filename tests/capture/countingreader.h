/*
 * Serves samples whose values follow from their positions alone, so a test can work out what any
 * read should return; countingOpener defers making the reader until the opener is called.
 */
#pragma once

#include "capture/core/samplereader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

// An input of `length` samples that count 0, 1, 2, ... modulo kPeriod, so that each
// sample tells its place in the input.
class CountingReader final : public capture::SampleReader {
public:
    // Below 32,768, so valueAt's cast keeps the value: place 29,999 gives 29999 and place 30,000
    // gives 0 again.
    static constexpr std::uint64_t kPeriod = 30000;
    static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

    explicit CountingReader(std::uint64_t length) : length(length) {}

    static std::int16_t valueAt(std::uint64_t place) { return std::int16_t(place % kPeriod); }

    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        // `at` never passes `length`, so the subtraction cannot wrap, and at the end it yields 0.
        const auto n = std::size_t(std::min<std::uint64_t>(count, length - at));
        for (std::size_t i = 0; i < n; ++i)
            out[i] = valueAt(at + i);
        at += n;
        return n;
    }

private:
    std::uint64_t length;
    std::uint64_t at = 0;
};

inline capture::ReaderOpener countingOpener(std::uint64_t length)
{
    return [length]() -> capture::Result<std::unique_ptr<capture::SampleReader>> {
        return std::unique_ptr<capture::SampleReader>(std::make_unique<CountingReader>(length));
    };
}
