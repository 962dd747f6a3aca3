#include "capture/wfdb/wfdbannotationwriter.h"

#include <algorithm>
#include <cstdint>

namespace capture::wfdb {
namespace {

constexpr unsigned kNormal = 1, kSkip = 59, kNum = 60;
constexpr std::int64_t kMostInterval = 1023; // what the word's 10 bits hold

void putWord(std::string& out, unsigned word)
{
    out += char(word & 0xff);
    out += char((word >> 8) & 0xff);
}

} // namespace

std::string beatAnnotationFile(const std::vector<std::int64_t>& samples)
{
    return beatAnnotationFile(samples, {});
}

int beatCode(char symbol)
{
    switch (symbol) {
    case 'S':
        return 9;
    case 'V':
        return 5;
    case '/':
        return 12;
    case 'Q':
        return 13;
    default:
        return int(kNormal);
    }
}

std::string beatAnnotationFile(const std::vector<std::int64_t>& samples,
                               const std::vector<int>& codes)
{
    return beatAnnotationFile(samples, codes, {});
}

std::string beatAnnotationFile(const std::vector<std::int64_t>& samples,
                               const std::vector<int>& codes, const std::vector<int>& nums)
{
    std::string out;
    int num = 0;
    out.reserve(samples.size() * 2 + 2);
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int64_t sample = samples[i];
        const unsigned code = i < codes.size() ? unsigned(codes[i]) & 0x3f : kNormal;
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
        putWord(out, code << 10 | unsigned(interval));
        const int next = i < nums.size() ? std::clamp(nums[i], -128, 127) : 0;
        if (next != num) {
            putWord(out, kNum << 10 | (unsigned(next) & 0x3ff));
            num = next;
        }
    }
    putWord(out, 0);
    return out;
}

} // namespace capture::wfdb
