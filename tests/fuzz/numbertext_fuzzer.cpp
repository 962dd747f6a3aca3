#include "window/numbertext.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The number texts on any input: the bytes read as UTF-8 text, as UTF-16 units (lone
// surrogates included) and, when there are eight of them, as a double. Reading a text
// never fails other than with "not a number"; every number, read or given, prints as a
// text that reads back to a number printing as the same text, within 15 digits of it.
namespace {

void expect(bool ok)
{
    if (!ok)
        std::abort();
}

void checkRoundTrip(double value)
{
    const QString text = window::numberToText(value);
    const auto again = window::textToNumber(text);
    if (!std::isfinite(value)) {
        expect(!again); // "Infinity", "-Infinity" and "NaN" are not numbers
        return;
    }
    expect(again.has_value());
    expect(window::numberToText(*again) == text);
    expect(std::abs(*again - value) <= std::abs(value) * 1e-14);
    window::roundToInt32(value);
}

void checkText(const QString& text)
{
    if (const auto value = window::textToNumber(text))
        checkRoundTrip(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkText(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (size >= sizeof(char16_t)) {
        std::vector<char16_t> units(size / sizeof(char16_t));
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
        checkText(QString::fromUtf16(units.data(), qsizetype(units.size())));
    }

    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        checkRoundTrip(value);
    }
    return 0;
}
