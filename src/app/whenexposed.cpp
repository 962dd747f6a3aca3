#include "app/whenexposed.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Lives on the window's QWindow until its first exposure, then hands `then` to the event
// loop and goes.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWidget& window, std::function<void()> then)
        : QObject(window.windowHandle()), window(&window), then(std::move(then))
    {
        parent()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window && window->windowHandle()->isExposed()) {
            QTimer::singleShot(0, window, std::move(then));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window;
    std::function<void()> then;
};

} // namespace

void whenExposed(QWidget& window, std::function<void()> then)
{
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        QTimer::singleShot(0, &window, std::move(then));
        return;
    }
    new ExposeWatch(window, std::move(then));
}
