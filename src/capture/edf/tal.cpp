#include "capture/edf/tal.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace capture {

namespace {

constexpr char kOnsetEnd = '\x14';
constexpr char kDurationStart = '\x15';

// "+12.5", "-0.25": a sign, digits, at most one point among them.
bool onsetOf(std::string_view text, double& onset)
{
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-'))
        return false;
    bool point = false;
    for (const char c : text.substr(1)) {
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            return false;
    }
    const std::string copy(text);
    onset = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(onset);
}

} // namespace

void readTals(std::string_view bytes, const TalText& each)
{
    std::size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        if (bytes[at] == '\0') {
            ++at;
            continue;
        }
        const std::size_t stamp = bytes.find_first_of("\x14\x15", at);
        if (stamp == std::string_view::npos)
            return;
        double onset = 0;
        if (!onsetOf(bytes.substr(at, stamp - at), onset))
            return;
        std::size_t textAt = bytes.find(kOnsetEnd, stamp);
        if (textAt == std::string_view::npos)
            return;
        if (bytes[stamp] == kDurationStart &&
            bytes.substr(stamp + 1, textAt - stamp - 1).find_first_not_of("0123456789.") !=
                std::string_view::npos)
            return;
        ++textAt;
        for (int index = 0;; ++index) {
            const std::size_t end = bytes.find(kOnsetEnd, textAt);
            if (end == std::string_view::npos)
                return;
            each(onset, bytes.substr(textAt, end - textAt), first && index == 0);
            textAt = end + 1;
            if (textAt >= bytes.size() || bytes[textAt] == '\0')
                break;
        }
        at = textAt;
        first = false;
    }
}

} // namespace capture
