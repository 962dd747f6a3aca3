#pragma once

#include "window/colours.h"
#include "window/controls.h"

#include <QFrame>
#include <QImage>

namespace window {

// Flags of PictureBox::line(): which arguments count and what is drawn.
enum LineFlags : int {
    kLineBox = 16,                  // a rectangle instead of a segment
    kLineFirstPoint = 4,            // the first point is given (always, here)
    kLineColourGiven = 2,           // use the colour argument, else the ForeColor
    kLineSegment = kLineFirstPoint, // 4
    kLineColoured = kLineFirstPoint | kLineColourGiven,             // 6
    kLineFilledBox = kLineBox | kLineFirstPoint | kLineColourGiven, // 22
};

// A graph surface in pixel units with a 2-pixel sunken border on each side, so an outer
// size of 7935 x 3975 twips at 15 twips per pixel gives an inner area of 525 x 261 pixels.
// Everything drawn goes into a persistent image that survives repaints (auto-redraw);
// growing the box extends the image with the back colour and keeps what was drawn.
//
// Coordinates: x runs from 0 at the left inner edge; y from scaleTop() at the top inner
// edge, growing downwards. A point (x, y) lands on pixel (floor(x), floor(y - scaleTop())).
// Segments and box outlines are one pixel wide, solid, and include both end points.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    PictureBox(Form* form, TwipsRect rect);

    float scaleWidth() const;  // inner width in pixels
    float scaleHeight() const; // inner height in pixels
    float scaleTop() const;
    void setScaleTop(float top); // moves only the vertical origin

    // Outer size in the form's twips.
    double widthTwips() const;
    double heightTwips() const;
    void setWidthTwips(double twips);
    void setHeightTwips(double twips);

    Colour backColor() const { return back; }
    void setBackColor(Colour colour); // clears the image to the new colour
    Colour foreColor() const { return fore; }
    void setForeColor(Colour colour) { fore = colour; }
    Colour fillColor() const { return fill; }
    void setFillColor(Colour colour) { fill = colour; }
    int fillStyle() const { return fillStyleValue; }
    void setFillStyle(int style) { fillStyleValue = style; } // 0 solid, 1 transparent

    // flags 4: segment in ForeColor (colour ignored); 6: segment in colour;
    // 22: rectangle with corners (x1, y1), (x2, y2) outlined in colour and, with fill
    // style 0, filled with the fill colour.
    void line(int flags, float x1, float y1, float x2, float y2, Colour colour);

    // The persistent image: one pixel per inner pixel of the box.
    const QImage& image() const { return canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect innerRect() const; // contentsRect(), measured again when the size changes
    QSize innerSize() const; // innerRect()'s size, never negative
    QRgb pixelOf(Colour colour) const;
    void syncCanvas(); // makes the canvas the inner size, keeping its pixels top-left
    void setPixel(int x, int y, QRgb pixel);
    void drawSegment(double x0, double y0, double x1, double y1, QRgb pen);
    void drawBox(double x0, double y0, double x1, double y1, QRgb pen);

    const Form* owner;
    mutable QSize innerMeasuredAt; // the size innerRect() was measured at
    mutable QRect inner;
    QImage canvas;
    float top = 0;
    Colour back = kActiveBorder;
    Colour fore = kWindowText;
    Colour fill = 0;
    int fillStyleValue = 1;
};

} // namespace window
