#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace monitor {

// Heart rate in beats per minute from the distance between two beats: `distance`
// columns of a sweep `width` columns wide that spans `graphSeconds`. A negative distance
// means the beat lies in the next sweep, `distance + width` columns on. Evaluated in
// double precision as 60 / G * W / n * 10, rounded down, divided by 10: so the rate is
// rounded down to one decimal (5250 / 18 = 291.67 gives 291.6). std::nullopt when there is
// no meaningful rate: distance 0, a next-sweep distance of zero or less, or a graph time
// that is not positive.
std::optional<double> heartRate(double graphSeconds, double width, std::int16_t distance);

// What the monitor says about a rate, by band; band limits are strict (exactly 110 is
// still "Dum de dum de do").
struct Verdict {
    QString comment;
    bool beep;
};
Verdict verdictFor(double rate);

// A rate as the rate box shows it: rounded down to one decimal, as heartRate() rounds.
double shownRate(double beatsPerMinute);

// What the watchdog shows when no beat came for 3 seconds.
inline const QString kNoBeatRate = QStringLiteral("0");
inline const QString kNoBeatComment =
    QStringLiteral("You appear to be dead. Perhaps you should call 911");

// Every comment the monitor shows: each band's, then the watchdog's.
std::vector<QString> everyComment();

// Milliseconds without a beat before the watchdog speaks.
constexpr int kWatchdogMs = 3000;

} // namespace monitor
