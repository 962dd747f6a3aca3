#include "monitor/heartrate.h"

#include <cmath>

namespace monitor {

std::optional<double> heartRate(double graphSeconds, double width, std::int16_t distance)
{
    if (distance == 0 || !(graphSeconds > 0))
        return std::nullopt;
    const double columns = distance > 0 ? double(distance) : double(distance) + width;
    if (!(columns > 0))
        return std::nullopt;
    return std::floor(60.0 / graphSeconds * width / columns * 10.0) / 10.0;
}

double shownRate(double beatsPerMinute)
{
    return std::floor(beatsPerMinute * 10.0) / 10.0;
}

Verdict verdictFor(double rate)
{
    if (rate > 300)
        return {QStringLiteral("Heart rate is high. Electrodes connected correctly?"), false};
    if (rate > 110)
        return {QStringLiteral("Work that body!"), true};
    if (rate > 50)
        return {QStringLiteral("Dum de dum de do"), true};
    return {QStringLiteral("Yawn"), true};
}

std::vector<QString> everyComment()
{
    return {verdictFor(301).comment, verdictFor(111).comment, verdictFor(51).comment,
            verdictFor(50).comment, kNoBeatComment};
}

} // namespace monitor
