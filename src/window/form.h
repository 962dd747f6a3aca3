#pragma once

#include "window/colours.h"

#include <QWidget>

class QMenuBar;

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

    // Inner (client) size in twips: below the menu bar, if there is one.
    double scaleWidth() const;
    double scaleHeight() const;
    void setInnerSize(double widthTwips, double heightTwips);

    // Puts a menu bar above the inner area and takes it over. The window grows by the
    // bar's height and the controls move down with the inner area, so they keep their
    // twips and the inner area its size. Once, before the first show.
    void setMenuBar(QMenuBar* bar);
    // Pixels from the window's top to its inner area: the menu bar's height, or 0.
    int innerTop() const { return menuPixels; }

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
    QMenuBar* menu = nullptr;
    int menuPixels = 0;
    bool onOffscreenPlatform = false;
    bool loaded = false;
    bool unloaded = false;
};

} // namespace window
