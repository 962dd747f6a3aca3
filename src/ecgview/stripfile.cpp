#include "ecgview/stripfile.h"

#include "ecgtrace/tracering.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace ecgview {

namespace {

constexpr double kPngPxPerMm = 10;
constexpr double kMarginMm = 5;
constexpr double kHeightMm = 60; // +-3 mV at 10 mm/mV about the middle

} // namespace

bool saveStrip(const QString& path, std::span<const std::int16_t> samples, std::uint64_t first,
               const ecgtrace::TraceBeats* beats, StripScale scale, const StripContent& labels,
               QString* error)
{
    const double seconds = double(samples.size()) / ecgtrace::TraceRing::kRate;
    // Whole millimetres, so the grid ends on a line.
    const double widthMm = std::max(10.0, std::ceil(seconds * scale.speed));
    StripContent content = labels;
    content.samples = samples;
    content.first = first;
    content.beats = beats;
    content.sweeping = false;
    content.end = first + samples.size();
    auto draw = [&](QPainter& painter, double pxPerMm, double marginPx) {
        scale.pxPerMm = pxPerMm;
        const QRectF area(marginPx, marginPx, widthMm * pxPerMm, kHeightMm * pxPerMm);
        paintGrid(painter, area, pxPerMm);
        paintStrip(painter, area, scale, content);
    };
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot save the strip as '%1': %2.").arg(path, why);
        return false;
    };
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QSizeF(widthMm + 2 * kMarginMm, kHeightMm + 2 * kMarginMm),
                                     QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("heart-monitor"));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("the file cannot be written"));
        const double perMm = writer.resolution() / 25.4;
        draw(painter, perMm, kMarginMm * perMm);
        if (!painter.end())
            return fail(QStringLiteral("the file cannot be written"));
        return true;
    }
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return fail(QStringLiteral("the name must end in .png or .pdf"));
    const QSize size(int(std::lround((widthMm + 2 * kMarginMm) * kPngPxPerMm)),
                     int(std::lround((kHeightMm + 2 * kMarginMm) * kPngPxPerMm)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(kPngPxPerMm * 1000));
    image.setDotsPerMeterY(int(kPngPxPerMm * 1000));
    {
        QPainter painter(&image);
        draw(painter, kPngPxPerMm, kMarginMm * kPngPxPerMm);
    }
    if (!image.save(path, "PNG"))
        return fail(QStringLiteral("the file cannot be written"));
    return true;
}

} // namespace ecgview
