#pragma once

#include "window/colours.h"

#include <QWidget>

namespace window {

// A top-level window measured in twips (1/1440 inch). Subclasses get the three window
// events: onLoad() once before the window is first shown, onResize() right after it at
// first display and then after every change of size, onUnload() when the window closes.
// All calls and events run on the GUI thread.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    // Twips per screen pixel: 1440 / the screen's logical DPI (15 at 96 DPI).
    double twipsPerPixel() const;
    int toPixels(double twips) const; // rounded to nearest
    double toTwips(int pixels) const;

    // Inner (client) size in twips.
    double scaleWidth() const;
    double scaleHeight() const;
    void setInnerSize(double widthTwips, double heightTwips);

    Colour backColor() const { return kButtonFace; }

    // True on Qt's offscreen platform (an analysis, a test), where no one sees the window:
    // its text boxes then put off laying out a new text until it is painted or used.
    bool offscreen() const { return onOffscreenPlatform; }

protected:
    virtual void onLoad() {}
    virtual void onResize() {}
    virtual void onUnload() {}

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool onOffscreenPlatform = false;
    bool loaded = false;
    bool unloaded = false;
};

} // namespace window
