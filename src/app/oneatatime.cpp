#include "app/oneatatime.h"

#include <utility>

OneAtATime::OneAtATime(std::function<void(const QString&)> show) : show(std::move(show)) {}

void OneAtATime::post(const QString& text)
{
    waiting.push_back(text);
    if (showing)
        return; // the box shown now takes it after itself
    showing = true;
    while (!waiting.empty()) {
        const QString next = waiting.front();
        waiting.pop_front();
        show(next);
    }
    showing = false;
}
