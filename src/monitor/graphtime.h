#pragma once

#include "capture/core/sampleformat.h"
#include "window/numbertext.h"

#include <QString>
#include <QStringView>
#include <cmath>
#include <cstdint>
#include <optional>

namespace monitor {

// The graph time, seconds covered by one sweep, is held from 1 to 20 seconds so that one
// sweep always fits the capture buffer (kSampleCount samples, columns.h). Fractions are
// fine.
constexpr double kMinGraphSeconds = 1;
constexpr double kMaxGraphSeconds = 20;
inline const QString kGraphTimeDefault = QStringLiteral("6");

inline QString graphTimeMessage()
{
    return QStringLiteral("Value must be between 1 and") + QLatin1Char(' ') +
           window::numberToText(kMaxGraphSeconds) + QStringLiteral(" seconds");
}

// The graph time in a text, or std::nullopt when the text is not a number from 1 to 20.
inline std::optional<double> graphTime(QStringView text)
{
    const auto seconds = window::textToNumber(text);
    if (!seconds || *seconds < kMinGraphSeconds || *seconds > kMaxGraphSeconds)
        return std::nullopt;
    return seconds;
}

// Capture length in bytes for a graph time in seconds: seconds x 88,200, rounded to the
// nearest whole number with halves to even (6 s: 529,200; 1.00001 s: 88,201, odd).
// std::nullopt when the result is not a positive 32-bit length.
inline std::optional<std::uint32_t> captureLengthBytes(double seconds)
{
    const double bytes = std::nearbyint(seconds * double(capture::kBytesPerSecond));
    if (!(bytes >= 1.0 && bytes <= 2147483647.0))
        return std::nullopt;
    return std::uint32_t(bytes);
}

} // namespace monitor
