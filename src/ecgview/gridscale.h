#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <array>

class QScreen;

namespace ecgview {

// The chart's speeds (mm/s) and gains (mm/mV) the window offers.
inline constexpr std::array<double, 3> kSpeeds = {12.5, 25, 50};
inline constexpr std::array<double, 5> kGains = {2.5, 5, 10, 20, 40};
inline constexpr double kDefaultSpeed = 25;
inline constexpr double kDefaultGain = 10;

// Sample units per millivolt of a record in volts (5 mV is full scale, 32,768 units). A
// sound input has no unit: its gain is said as a fraction of full scale, 1 "mV" standing
// for a fifth of it, so the same signal shows the same height either way.
inline constexpr double kUnitsPerMv = 32768.0 / 5;

// The screen's pixels (Qt's device-independent ones, in which widgets draw) per
// millimetre: its size in pixels over its physical size, times `calibration` (1 for a
// screen that reports its size right; a ruler's reading of 100 mm drawn over what it
// measured, else). A physical size that is missing or beyond belief (under 1 or over 40
// pixels per mm, as some drivers report for projectors and virtual screens) is taken as
// 96 per inch.
double pixelsPerMm(QSizeF physicalMm, QSize pixels, double calibration = 1);
double pixelsPerMm(const QScreen* screen, double calibration = 1);

// What the grid's corner says of the scale: "25 mm/s   10 mm/mV", or for a sound input
// "25 mm/s   10 mm = 0.2 of full scale".
QString scaleText(double speed, double gain, bool physical);

} // namespace ecgview
