#include "window/numbertext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace window {
namespace {

constexpr int kSignificantDigits = 15;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString numberToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0)
        return QStringLiteral("0"); // also for -0.0

    // Scientific form with 15 significant digits does the rounding: "d.dddddddddddddde±x".
    // std::to_chars is exact and ignores the C locale (Qt sets it from the environment).
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                         std::chars_format::scientific, kSignificantDigits - 1);
    if (ec != std::errc())
        return QStringLiteral("NaN"); // cannot happen: the buffer fits any double

    const char* p = buf.data();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    int exponent = 0;
    if (p != end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The largest doubles (1.797693134862315e308 and up) round to 1.79769313486232e308, past
    // the largest double, which textToNumber() could not read back: they round down instead.
    if (exponent == 308 && digits == "179769313486232")
        digits = "179769313486231";

    // Lay the digits out around the point: the first digit has weight 10^exponent.
    std::string text;
    if (negative)
        text.push_back('-');
    if (exponent < 0) {
        text += "0.";
        text.append(std::size_t(-exponent - 1), '0');
        text += digits;
    } else {
        const auto wholeDigits = std::size_t(exponent) + 1;
        if (digits.size() <= wholeDigits) {
            text += digits;
            text.append(wholeDigits - digits.size(), '0');
        } else {
            text.append(digits, 0, wholeDigits);
            text.push_back('.');
            text.append(digits, wholeDigits);
        }
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<double> textToNumber(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    // Only [-]digits[.digits], with digits on at least one side of the point. Checked
    // here, because std::from_chars would also take "inf", "nan" and stop early at "1e3".
    std::string ascii;
    ascii.reserve(std::size_t(end - begin));
    qsizetype i = begin;
    if (i < end && text[i] == QLatin1Char('-'))
        ascii.push_back(char(text[i++].unicode()));
    bool anyDigit = false;
    bool point = false;
    bool nonZeroWhole = false; // a digit other than 0 before the point: the value is >= 1
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            anyDigit = true;
            if (!point && c != QLatin1Char('0'))
                nonZeroWhole = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
        ascii.push_back(char(c.unicode()));
    }
    if (!anyDigit)
        return std::nullopt;

    double value = 0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range && !nonZeroWhole) {
        // Below the smallest subnormal: the nearest double is zero, keeping the sign.
        return ascii.front() == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> roundToInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // default mode: to nearest, halves to even
    if (rounded < double(std::numeric_limits<std::int32_t>::min()) ||
        rounded > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(rounded);
}

} // namespace window
