#pragma once

#include "window/numbertext.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace window {

// The graph time, seconds covered by one sweep, is held from 1 to 20 seconds so that one
// sweep always fits the capture buffer. Fractions are fine.
constexpr double kMinGraphSeconds = 1;
constexpr double kMaxGraphSeconds = 20;
inline const QString kGraphTimeDefault = QStringLiteral("6");

inline QString graphTimeMessage()
{
    return QStringLiteral("Value must be between 1 and") + QLatin1Char(' ') +
           numberToText(kMaxGraphSeconds) + QStringLiteral(" seconds");
}

// The graph time in a text, or std::nullopt when the text is not a number from 1 to 20.
inline std::optional<double> graphTime(QStringView text)
{
    const auto seconds = textToNumber(text);
    if (!seconds || *seconds < kMinGraphSeconds || *seconds > kMaxGraphSeconds)
        return std::nullopt;
    return seconds;
}

} // namespace window
