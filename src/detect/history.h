#pragma once

// The latest values of a signal, kept in a fixed ring: no allocation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace detect {

// The last N values pushed (N a power of two), read by their absolute index: the first
// value pushed has index 0. Reading an index older than N pushes back, or not yet pushed,
// is the caller's error.
template <class T, std::size_t N> class History {
    static_assert(N > 0 && (N & (N - 1)) == 0, "N must be a power of two");

public:
    static constexpr std::size_t kCapacity = N;

    void push(T value)
    {
        values[pushed & (N - 1)] = value;
        ++pushed;
    }
    // For a block of pushes with the count in the caller's hands: write() the values of
    // indices size() onwards (at most N of them), then advance() by how many, which is then
    // the same as push() of each in turn. A ring's own count could be one of its values for
    // all the compiler knows (T may be its type), so push() after push() waits for the
    // last one's store; this does not.
    void write(std::uint64_t index, T value) { values[index & (N - 1)] = value; }
    // The same for `count` values (at most N) of indices `index` onwards, from `in`.
    void write(std::uint64_t index, const T* in, std::size_t count)
    {
        const std::size_t at = std::size_t(index & (N - 1));
        const std::size_t head = std::min(count, N - at);
        std::copy(in, in + head, values.begin() + std::ptrdiff_t(at));
        std::copy(in + head, in + count, values.begin());
    }
    // The values of indices `index` onwards (`count` of them, at most N) to `out`; an index
    // counts modulo 2^64, so the ones before 0 are what fill() left.
    void read(std::uint64_t index, std::size_t count, T* out) const
    {
        const std::size_t at = std::size_t(index & (N - 1));
        const std::size_t head = std::min(count, N - at);
        std::copy(values.begin() + std::ptrdiff_t(at), values.begin() + std::ptrdiff_t(at + head),
                  out);
        std::copy(values.begin(), values.begin() + std::ptrdiff_t(count - head), out + head);
    }
    void advance(std::size_t count) { pushed += count; }
    void fill(T value) { values.fill(value); }
    T operator[](std::uint64_t index) const { return values[index & (N - 1)]; }
    // The value pushed `back` pushes ago (0: the latest).
    T back(std::size_t back = 0) const { return values[(pushed - 1 - back) & (N - 1)]; }
    std::uint64_t size() const { return pushed; }

private:
    std::array<T, N> values{};
    std::uint64_t pushed = 0;
};

} // namespace detect
