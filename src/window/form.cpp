#include "window/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <climits>
#include <cmath>

namespace window {
namespace {

constexpr double kTwipsPerInch = 1440;
constexpr int kFallbackDpi = 96; // when no screen reports a DPI

} // namespace

Form::Form(QWidget* parent)
    : QWidget(parent, Qt::Window),
      onOffscreenPlatform(QGuiApplication::platformName() == QLatin1String("offscreen"))
{
    // Control sizes are laid out in twips for the classic 8-point face; the wider faces of
    // today's desktops take 7.5 points to fit the same boxes.
    QFont face = font();
    face.setPointSizeF(7.5);
    setFont(face);
}

double Form::twipsPerPixel() const
{
    const int dpi = logicalDpiX();
    return kTwipsPerInch / (dpi > 0 ? dpi : kFallbackDpi);
}

int Form::toPixels(double twips) const
{
    const double pixels = std::round(twips / twipsPerPixel());
    if (std::isnan(pixels))
        return 0;
    if (pixels >= double(INT_MAX))
        return INT_MAX;
    if (pixels <= double(INT_MIN))
        return INT_MIN;
    return int(pixels);
}

double Form::toTwips(int pixels) const
{
    return pixels * twipsPerPixel();
}

double Form::scaleWidth() const
{
    return toTwips(width());
}

double Form::scaleHeight() const
{
    return toTwips(height() - menuPixels);
}

void Form::setInnerSize(double widthTwips, double heightTwips)
{
    resize(toPixels(widthTwips), toPixels(heightTwips) + menuPixels);
}

void Form::setMenuBar(QMenuBar* bar)
{
    if (menu)
        return;
    // A native (global) menu bar would take no room in the window, and the desktop's
    // choice would decide the inner area's place.
    bar->setNativeMenuBar(false);
    bar->setParent(this);
    menu = bar;
    menuPixels = bar->sizeHint().height();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != bar && !child->isWindow())
            child->move(child->x(), child->y() + menuPixels);
    bar->setGeometry(0, 0, width(), menuPixels);
    bar->show();
    resize(width(), height() + menuPixels);
}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system (e.g. a restore from minimised); only
    // the program's own first show() loads the form.
    if (loaded || event->spontaneous())
        return;
    loaded = true;
    onLoad();
    onResize();
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (menu)
        menu->setGeometry(0, 0, width(), menuPixels);
    // The resize Qt delivers on the way to the first show comes before onLoad().
    if (loaded)
        onResize();
}

void Form::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (unloaded)
        return;
    unloaded = true;
    onUnload();
}

} // namespace window
