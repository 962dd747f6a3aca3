#include "capture/wfdb/wfdbannotationwriter.h"

#include <algorithm>
#include <cstdint>

namespace capture::wfdb {
namespace {

constexpr unsigned kNormal = 1, kSkip = 59;
constexpr std::int64_t kMostInterval = 1023; // what the word's 10 bits hold

void putWord(std::string& out, unsigned word)
{
    out += char(word & 0xff);
    out += char((word >> 8) & 0xff);
}

} // namespace

std::string beatAnnotationFile(const std::vector<std::int64_t>& samples)
{
    std::string out;
    out.reserve(samples.size() * 2 + 2);
    std::int64_t previous = 0;
    for (std::int64_t sample : samples) {
        std::int64_t interval = sample - previous;
        if (interval < 0)
            interval = 0; // out of order: at the previous one's time, never backwards
        previous += interval;
        // A SKIP's interval is a signed 32-bit number: a longer one takes several.
        while (interval > kMostInterval) {
            const auto skip = std::uint32_t(std::min<std::int64_t>(interval, INT32_MAX));
            putWord(out, kSkip << 10);
            putWord(out, skip >> 16);
            putWord(out, skip & 0xffff);
            interval -= skip;
        }
        putWord(out, kNormal << 10 | unsigned(interval));
    }
    putWord(out, 0);
    return out;
}

} // namespace capture::wfdb
