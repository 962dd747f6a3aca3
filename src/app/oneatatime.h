#pragma once

#include <QString>
#include <deque>
#include <functional>

// Shows messages one at a time: `show` is modal (a message box runs its own event loop),
// and a message posted while one is shown, from that loop, waits for it to be dismissed
// instead of opening a box on top of it. Window thread only.
class OneAtATime {
public:
    explicit OneAtATime(std::function<void(const QString&)> show);
    void post(const QString& text);

private:
    std::function<void(const QString&)> show;
    std::deque<QString> waiting;
    bool showing = false;
};
