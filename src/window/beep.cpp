#include "window/beep.h"

#include <QApplication>
#include <utility>

namespace window {
namespace {

// GUI thread only.
std::function<void()>& handler()
{
    static std::function<void()> installed;
    return installed;
}

} // namespace

void beep()
{
    if (const auto replacement = handler())
        replacement();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> replacement)
{
    handler() = std::move(replacement);
}

} // namespace window
