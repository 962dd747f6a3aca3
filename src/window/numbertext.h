#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace window {

// The toolkit's standard decimal conversions, used for every number the user sees in a
// text box (graph time, trigger level, heart rate, capture position).

// Plain decimal: at most 15 significant digits (rounded to nearest), no exponent, no
// trailing zeros, no blanks, a zero before the point below 1, a minus sign for negatives
// and never "-0". Examples: 0.215094339622642, 0.025, 50, 71.9, 0.0000001,
// 100000000000000000000. Infinities and NaN give "Infinity", "-Infinity", "NaN", which
// textToNumber() refuses.
QString numberToText(double value);

// Reads what numberToText() writes, and also a leading point (".5") or a trailing one
// ("5."), an optional leading minus, surrounding blanks. Anything else, such as empty
// text, letters, exponents ("1e3"), "inf", "nan", blanks inside, or a value too large
// for a double, is not a number and gives std::nullopt.
std::optional<double> textToNumber(QStringView text);

// Round to the nearest whole number, halves to even, as every conversion of a computed
// value to an integer does. std::nullopt when the result leaves the signed 32-bit range
// or the value is not finite.
std::optional<std::int32_t> roundToInt32(double value);

} // namespace window
