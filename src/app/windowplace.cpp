#include "app/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

QRect fitInto(const QRect& window, const QRect& room)
{
    const QSize size = window.size().boundedTo(room.size());
    const int x = std::clamp(window.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(window.y(), room.top(), room.top() + room.height() - size.height());
    return {QPoint(x, y), size};
}

QRect besideWindow(const QRect& anchor, const QSize& size, const QRect& room, int minimumWidth,
                   int gap)
{
    QSize s = size.boundedTo(room.size());
    const int rightRoom = room.left() + room.width() - (anchor.left() + anchor.width() + gap);
    const int leftRoom = anchor.left() - gap - room.left();
    int x = 0;
    if (s.width() <= rightRoom) {
        x = anchor.left() + anchor.width() + gap;
    } else if (s.width() <= leftRoom) {
        x = anchor.left() - gap - s.width();
    } else {
        const bool right = rightRoom >= leftRoom;
        const int sideRoom = std::max(right ? rightRoom : leftRoom, 0);
        s.setWidth(std::max(std::min(s.width(), sideRoom), std::min(minimumWidth, s.width())));
        x = right ? room.left() + room.width() - s.width() : room.left();
    }
    return fitInto({QPoint(x, anchor.top()), s}, room);
}

QRect makeRoomBeside(const QRect& anchor, const QRect& room, int minimumWidth, int gap)
{
    const int need = minimumWidth + gap;
    const int rightRoom = room.left() + room.width() - (anchor.left() + anchor.width());
    const int leftRoom = anchor.left() - room.left();
    if (rightRoom >= need || leftRoom >= need || anchor.width() + need > room.width())
        return anchor;
    // Toward the side with more room already, by what that side lacks.
    const int shift = rightRoom >= leftRoom ? -(need - rightRoom) : need - leftRoom;
    return fitInto(anchor.translated(shift, 0), room);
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

void placeBeside(QWidget& window, QWidget& anchor, int narrowest)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window not shown yet has no frame: it gets the anchor's margins.
    const QRect anchorFrame = anchor.frameGeometry();
    const QRect anchorInner = anchor.geometry();
    const QMargins margins(
        anchorInner.left() - anchorFrame.left(), anchorInner.top() - anchorFrame.top(),
        anchorFrame.right() - anchorInner.right(), anchorFrame.bottom() - anchorInner.bottom());
    const QSize frameSize = window.size().grownBy(margins);
    const int minimumWidth =
        std::min(std::max(window.minimumSizeHint().width(), narrowest), window.width()) +
        margins.left() + margins.right();
    const QRect room = screen->availableGeometry();
    const QRect anchorPlaced = makeRoomBeside(anchorFrame, room, minimumWidth);
    if (anchorPlaced != anchorFrame)
        anchor.move(anchorPlaced.topLeft());
    const QRect frame = besideWindow(anchorPlaced, frameSize, room, minimumWidth);
    window.resize(frame.marginsRemoved(margins).size());
    window.move(frame.topLeft()); // move() places the frame
}

void whenFramed(QWidget& window, std::function<void()> then)
{
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, &window,
                     [&window, poll, tries, then = std::move(then)] {
                         const bool framed = window.frameGeometry() != window.geometry();
                         if (!framed && ++*tries < 50)
                             return;
                         poll->deleteLater();
                         poll->stop();
                         then();
                     });
    poll->start();
}

void keepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect frame = window.frameGeometry();
    const QRect fitted = fitInto(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    const QRect inner = window.geometry();
    window.resize(inner.size() - (frame.size() - fitted.size()));
    window.move(fitted.topLeft());
}
