#pragma once

#include <QByteArray>
#include <QRect>
#include <functional>

class QWidget;

// Where a window goes at start-up. The kept geometry comes from a file the user (or a
// damaged disk) may change: a window of 40,000 pixels would be a backing store of
// gigabytes, so it is never larger than the screen it lands on.

// `window` moved and shrunk to lie within `room` (a screen's available area): as large as
// it was where that fits, else as large as the room; as near its place as it can be.
QRect fitInto(const QRect& window, const QRect& room);

// Where a second window of frame `size` goes beside the frame `anchor` within `room` (a
// screen's available area), `gap` pixels apart, top edges level: right of it where that
// fits, else left of it; where neither does, on the roomier side, narrowed to fit it down
// to `minimumWidth`, and past that as near that side as the room lets it, over the anchor.
// Never past the room's edges; no larger than the room.
QRect besideWindow(const QRect& anchor, const QSize& size, const QRect& room, int minimumWidth,
                   int gap = 8);

// The anchor's frame moved within the room, as little as it takes, so that the second
// window fits beside it at `minimumWidth` at least (where the room is wide enough for
// both): the anchor as it is where that needs no move.
QRect makeRoomBeside(const QRect& anchor, const QRect& room, int minimumWidth, int gap = 8);

// Restores a kept geometry (QWidget::saveGeometry's) on a window not yet shown, then fits
// its frame into the available area of the screen its centre is on, else the primary
// screen's. Window thread only.
void restoreOnScreens(QWidget& window, const QByteArray& geometry);

// Places `window` (not yet shown, or hidden) beside `anchor` (shown) on the anchor's
// screen, by besideWindow(), moving the anchor first where the screen has room for both
// only so (makeRoomBeside()); `window`'s frame is taken to be as wide as the anchor's.
// It is narrowed down to `narrowest` pixels at most (never below its minimum size).
// Window thread only.
void placeBeside(QWidget& window, QWidget& anchor, int narrowest = 0);

// Calls `then` once `window` (shown) has its frame from the window manager, which frames a
// window some time after it is mapped, and moves it as it places it; at the latest after a
// second (a platform without frames, a window manager that does not answer). Window
// thread only.
void whenFramed(QWidget& window, std::function<void()> then);

// Moves `window` (shown) so that its frame lies within its screen's available area.
void keepOnScreen(QWidget& window);
