#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Presses OK on every modal message box that comes up while it lives, from the event loop
// that the box runs, and keeps what the last box showed.
class ModalAnswer {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        qsizetype buttonCount = 0;
        Qt::TextFormat format = Qt::AutoText;
    };

    ModalAnswer()
    {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen = {box->windowTitle(),     box->text(),           box->icon(),
                    box->standardButtons(), box->buttons().size(), box->textFormat()};
            ++answered;
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
    }

    Seen seen;
    int answered = 0;

private:
    QTimer poll;
};
