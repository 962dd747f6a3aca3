#include "window/services.h"

#include <QApplication>

namespace window {

void Services::alert() const
{
    if (beep)
        beep();
    else
        QApplication::beep();
}

void Services::message(const QString& text, int flags, QWidget* parent) const
{
    if (messageBox)
        messageBox(text, flags);
    else
        msgBox(text, flags, parent);
}

} // namespace window
