#include "app/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect fitInto(const QRect& window, const QRect& room)
{
    const QSize size = window.size().boundedTo(room.size());
    const int x = std::clamp(window.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(window.y(), room.top(), room.top() + room.height() - size.height());
    return {QPoint(x, y), size};
}

void restoreOnScreens(QWidget& window, const QByteArray& geometry)
{
    window.restoreGeometry(geometry);
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame (title bar, borders) is fitted; the window inside it keeps its margins.
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect fitted = fitInto(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    const QRect placed = fitted.marginsRemoved(margins);
    window.resize(placed.size());
    window.move(fitted.topLeft()); // move() places the frame
}
