/*
 * Reads command-line numbers by checking the characters first and converting with std::from_chars
 * after, so a sign or "inf", which the conversion alone could accept, is refused.
 */
#include "cli/numbers.h"

#include <algorithm>
#include <charconv>

namespace cli {
namespace {

bool allDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<double> plainDecimal(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // "72." and "." fail for want of digits after the point, "1.2.3" because the fraction "2.3"
    // holds another point.
    if (!allDigits(whole) || !allDigits(fraction) || (whole.empty() && fraction.empty()) ||
        (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumber(std::string_view text)
{
    // allDigits() is true for an empty text, hence the separate test.
    if (text.empty() || !allDigits(text))
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too many digits for an int end here as a range error.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace cli
