#include "window/picturebox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace window {
namespace {

constexpr int kBorderPixels = 2;

// Pixel coordinates up to this size are rasterised exactly in 64-bit integers (the
// products of two differences stay below 2^63). Segments reaching further are cut to the
// canvas first, in floating point.
constexpr double kExactLimit = 1 << 29;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) // b > 0
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

PictureBox::PictureBox(Form* form, TwipsRect rect) : QFrame(form), owner(form)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderPixels);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() covers every pixel (the canvas inside, the frame around it): the form
    // need not paint its background beneath the strips a refresh changes first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    placeInTwips(form, this, rect);
    syncCanvas();
}

float PictureBox::scaleWidth() const
{
    return float(innerSize().width());
}

float PictureBox::scaleHeight() const
{
    return float(innerSize().height());
}

float PictureBox::scaleTop() const
{
    return top;
}

void PictureBox::setScaleTop(float newTop)
{
    top = newTop;
}

double PictureBox::widthTwips() const
{
    return owner->toTwips(width());
}

double PictureBox::heightTwips() const
{
    return owner->toTwips(height());
}

void PictureBox::setWidthTwips(double twips)
{
    resize(std::max(0, owner->toPixels(twips)), height());
    syncCanvas();
}

void PictureBox::setHeightTwips(double twips)
{
    resize(width(), std::max(0, owner->toPixels(twips)));
    syncCanvas();
}

void PictureBox::setBackColor(Colour colour)
{
    back = colour;
    canvas.fill(pixelOf(back));
    update();
}

void PictureBox::line(int flags, float x1, float y1, float x2, float y2, Colour colour)
{
    syncCanvas();
    const QRgb pen = pixelOf((flags & kLineColourGiven) ? colour : fore);
    // Pixel (floor(x), floor(y - scaleTop)), in double so that no float step rounds.
    const double px1 = std::floor(double(x1));
    const double py1 = std::floor(double(y1) - double(top));
    const double px2 = std::floor(double(x2));
    const double py2 = std::floor(double(y2) - double(top));
    if (std::isnan(px1) || std::isnan(py1) || std::isnan(px2) || std::isnan(py2))
        return;
    if (flags & kLineBox)
        drawBox(px1, py1, px2, py2, pen);
    else
        drawSegment(px1, py1, px2, py2, pen);
}

QRect PictureBox::innerRect() const
{
    // contentsRect() asks the window for its safe area at every call; the border's width
    // is set once, so the rectangle changes only with the box's size.
    if (size() != innerMeasuredAt) { // never at first: QSize() is -1 x -1
        innerMeasuredAt = size();
        inner = contentsRect();
    }
    return inner;
}

QSize PictureBox::innerSize() const
{
    const QRect rect = innerRect();
    return {std::max(0, rect.width()), std::max(0, rect.height())};
}

QRgb PictureBox::pixelOf(Colour colour) const
{
    return toQColor(colour, palette()).rgb();
}

void PictureBox::syncCanvas()
{
    const QSize size = innerSize();
    if (canvas.size() == size && !canvas.isNull())
        return;
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(pixelOf(back));
    // Keep what was drawn, anchored top-left.
    const int rows = std::min(canvas.height(), grown.height());
    const auto rowBytes = std::size_t(std::min(canvas.width(), grown.width())) * sizeof(QRgb);
    for (int y = 0; y < rows; ++y)
        std::memcpy(grown.scanLine(y), canvas.constScanLine(y), rowBytes);
    canvas = std::move(grown);
}

void PictureBox::setPixel(int x, int y, QRgb pixel)
{
    reinterpret_cast<QRgb*>(canvas.scanLine(y))[x] = pixel;
}

// Exactly one pixel per step along the longer axis, both end points included; the other
// coordinate is the nearest to the ideal line, halves rounded up. The end points are
// ordered along the longer axis first, so a segment lights the same pixels either way.
void PictureBox::drawSegment(double x0, double y0, double x1, double y1, QRgb pen)
{
    const int w = canvas.width();
    const int h = canvas.height();
    if (w == 0 || h == 0 || !std::isfinite(x0 + y0 + x1 + y1))
        return; // an infinite end point gives no direction to draw in

    // From here on "major" is the longer axis and "minor" the other, and a comes first.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    double am = xMajor ? x0 : y0;
    double an = xMajor ? y0 : x0;
    double bm = xMajor ? x1 : y1;
    double bn = xMajor ? y1 : x1;
    if (am > bm) {
        std::swap(am, bm);
        std::swap(an, bn);
    }
    const double majorSize = xMajor ? w : h;
    const double minorSize = xMajor ? h : w;

    const auto far = [](double v) { return std::abs(v) > kExactLimit; };
    if (far(am) || far(an) || far(bm) || far(bn)) {
        // Cut the major range to the canvas plus a margin, so that rounding the new end
        // points does not show, and find the minor coordinate there from the nearer
        // original end. The slope is at most 1, so what is left spans only a few canvas
        // widths along the minor axis too.
        const double slope = bm > am ? (bn - an) / (bm - am) : 0;
        const double from = std::max(am, -2.0);
        const double to = std::min(bm, majorSize + 1);
        if (from > to)
            return;
        const double fromMinor = from == am ? an : an + (from - am) * slope;
        const double toMinor = to == bm ? bn : bn + (to - bm) * slope;
        if (std::max(fromMinor, toMinor) < -2 || std::min(fromMinor, toMinor) > minorSize + 1)
            return;
        am = std::floor(from);
        an = std::floor(fromMinor);
        bm = std::floor(to);
        bn = std::floor(toMinor);
    }

    const auto ma = std::int64_t(am);
    const auto na = std::int64_t(an);
    const std::int64_t major = std::int64_t(bm) - ma;
    const std::int64_t minor = std::int64_t(bn) - na;
    const std::int64_t first = std::max<std::int64_t>(ma, 0);
    const std::int64_t last = std::min<std::int64_t>(ma + major, std::int64_t(majorSize) - 1);
    QRect touched;
    for (std::int64_t m = first; m <= last; ++m) {
        const std::int64_t n =
            major == 0 ? na : na + floorDiv(2 * (m - ma) * minor + major, 2 * major);
        if (n < 0 || n >= std::int64_t(minorSize))
            continue;
        const int px = int(xMajor ? m : n);
        const int py = int(xMajor ? n : m);
        setPixel(px, py, pen);
        touched |= QRect(px, py, 1, 1);
    }
    if (!touched.isEmpty())
        update(touched.translated(innerRect().topLeft()));
}

// Columns min..max and rows min..max of the corners: filled, then outlined along those
// columns and rows. Whatever lies outside the canvas is cut off, outline included, so a box
// reaching past an edge shows no outline there.
void PictureBox::drawBox(double x0, double y0, double x1, double y1, QRgb pen)
{
    const double w = canvas.width();
    const double h = canvas.height();
    // Corners held just outside the canvas keep their meaning (an outline off the canvas)
    // and fit in an int.
    const auto hold = [](double v, double limit) { return int(std::clamp(v, -1.0, limit)); };
    const int left = hold(std::min(x0, x1), w);
    const int right = hold(std::max(x0, x1), w);
    const int upper = hold(std::min(y0, y1), h);
    const int lower = hold(std::max(y0, y1), h);
    const QRect box = QRect(QPoint(left, upper), QPoint(right, lower)) & canvas.rect();
    if (box.isEmpty())
        return;

    // The rows found once: scanLine() checks for a shared image at every call, which an
    // erase box's thousands of pixels would pay each refresh.
    QRgb* const bits = reinterpret_cast<QRgb*>(canvas.bits());
    const auto stride = std::size_t(canvas.bytesPerLine()) / sizeof(QRgb);
    const auto row = [&](int y) { return bits + std::size_t(y) * stride; };
    if (fillStyleValue == 0) {
        const QRgb paint = pixelOf(fill);
        for (int y = box.top(); y <= box.bottom(); ++y)
            std::fill_n(row(y) + box.left(), box.width(), paint);
    }
    // The outline: its rows and columns where they lie on the canvas.
    for (const int y : {upper, lower})
        if (y >= box.top() && y <= box.bottom())
            std::fill_n(row(y) + box.left(), box.width(), pen);
    for (const int x : {left, right})
        if (x >= box.left() && x <= box.right())
            for (int y = box.top(); y <= box.bottom(); ++y)
                row(y)[x] = pen;
    update(box.translated(innerRect().topLeft()));
}

// The changed strips of the canvas, a band of at most kBandRows rows at a time: Qt's
// raster engine hands a fill or blit of more rows to its thread pool, whose wake-ups cost
// more than the copy of a strip a few columns wide (a refresh changes a few columns of the
// graph's whole height).
void PictureBox::paintEvent(QPaintEvent* event)
{
    constexpr int kBandRows = 64;
    QPainter painter(this);
    const QPoint origin = innerRect().topLeft();
    const QRect onCanvas = canvas.rect().translated(origin);
    for (const QRect& dirty : event->region()) {
        const QRect part = dirty & onCanvas;
        for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
            const QRect band(part.left(), top, part.width(),
                             std::min(kBandRows, part.bottom() + 1 - top));
            painter.drawImage(band.topLeft(), canvas, band.translated(-origin));
        }
    }
    painter.setClipRegion(event->region());
    drawFrame(&painter);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    syncCanvas();
}

} // namespace window
