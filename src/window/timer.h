#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace window {

// A timer control. interval() in ms; 0 means no events. While enabled with an interval
// above 0, onTimer runs every interval ms on the GUI thread; missed ticks are not made up.
// Setting the interval, or enabled back to true, restarts the count. A new timer is
// enabled with interval 0.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    int interval() const { return intervalMs; }
    void setInterval(int ms);
    bool enabled() const { return isEnabled; }
    void setEnabled(bool enabled);

    std::function<void()> onTimer;

private:
    void restart();

    QTimer* timer;
    int intervalMs = 0;
    bool isEnabled = true;
};

} // namespace window
