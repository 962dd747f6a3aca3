#include "window/messagebox.h"

#include <QMessageBox>
#include <utility>

namespace window {
namespace {

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0x70) { // the icon bits of the flags
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case kMsgExclamation:
        return QMessageBox::Warning;
    case kMsgInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void msgBox(const QString& text, int flags, QWidget* parent)
{
    QMessageBox box(iconFor(flags), QStringLiteral("Heart Monitor"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // device error texts are not markup
    box.exec();
}

} // namespace window
