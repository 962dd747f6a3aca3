#pragma once

#include "window/messagebox.h"
#include "window/timer.h"

#include <QString>
#include <functional>

class QWidget;

namespace window {

class SimulatedClock;

// What a window reaches outside itself: the alert sound, the modal message box and the
// clock its timers tick on. Made where a run starts (the program's main, an analysis, a
// test's fixture) and handed to the window, which keeps a reference: it must outlive the
// window. Window thread only.
struct Services {
    // The beat's alert; empty: QApplication::beep().
    std::function<void()> beep;
    // Shows a message and returns when it is dismissed; empty: the modal box of msgBox().
    MessageBoxHandler messageBox;
    // The timers of a window made with these services tick on this clock; nullptr: on the
    // event loop, in real time.
    SimulatedClock* clock = nullptr;
    // Told of each tick of a timer on the event loop (for latency measurements).
    TickObserver tickObserver;

    void alert() const;
    void message(const QString& text, int flags, QWidget* parent) const;
};

} // namespace window
