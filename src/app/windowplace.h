#pragma once

#include <QByteArray>
#include <QRect>

class QWidget;

// Where a window goes at start-up. The kept geometry comes from a file the user (or a
// damaged disk) may change: a window of 40,000 pixels would be a backing store of
// gigabytes, so it is never larger than the screen it lands on.

// `window` moved and shrunk to lie within `room` (a screen's available area): as large as
// it was where that fits, else as large as the room; as near its place as it can be.
QRect fitInto(const QRect& window, const QRect& room);

// Restores a kept geometry (QWidget::saveGeometry's) on a window not yet shown, then fits
// its frame into the available area of the screen its centre is on, else the primary
// screen's. Window thread only.
void restoreOnScreens(QWidget& window, const QByteArray& geometry);
