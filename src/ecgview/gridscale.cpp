#include "ecgview/gridscale.h"

#include <QScreen>

namespace ecgview {

namespace {

constexpr double kFallback = 96 / 25.4;

} // namespace

double pixelsPerMm(QSizeF physicalMm, QSize pixels, double calibration)
{
    double perMm = kFallback;
    if (physicalMm.width() > 0 && physicalMm.height() > 0 && !pixels.isEmpty()) {
        const double across = pixels.width() / physicalMm.width();
        const double down = pixels.height() / physicalMm.height();
        const double mean = (across + down) / 2;
        if (mean >= 1 && mean <= 40)
            perMm = mean;
    }
    return perMm * (calibration > 0 ? calibration : 1);
}

double pixelsPerMm(const QScreen* screen, double calibration)
{
    if (!screen)
        return pixelsPerMm(QSizeF(), QSize(), calibration);
    return pixelsPerMm(screen->physicalSize(), screen->geometry().size(), calibration);
}

QString scaleText(double speed, double gain, bool physical)
{
    const QString s = QStringLiteral("%1 mm/s").arg(speed);
    if (physical)
        return s + QStringLiteral("   %1 mm/mV").arg(gain);
    // 10 mm stand for 10 / gain "mV", each a fifth of full scale.
    return s + QStringLiteral("   10 mm = %1 of full scale").arg(10 / gain / 5);
}

} // namespace ecgview
