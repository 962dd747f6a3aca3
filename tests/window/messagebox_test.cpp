#include "modalanswer.h"
#include "window/messagebox.h"
#include "window/services.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

namespace {

bool anyMessageBoxVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            return true;
    return false;
}

TEST(MsgBox, ShowsAModalBoxWithOnlyOk)
{
    const struct {
        int flags;
        QMessageBox::Icon icon;
    } cases[] = {
        {window::kMsgNoIcon, QMessageBox::NoIcon},
        {window::kMsgExclamation, QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        ModalAnswer answer;
        window::msgBox(QStringLiteral("Couldn't <b>start</b> capturing audio!"), c.flags);
        ASSERT_EQ(answer.answered, 1) << "msgBox returns once the box is dismissed";
        EXPECT_EQ(answer.seen.title, "Heart Monitor");
        EXPECT_EQ(answer.seen.text, "Couldn't <b>start</b> capturing audio!");
        EXPECT_EQ(answer.seen.format, Qt::PlainText);
        EXPECT_EQ(answer.seen.icon, c.icon) << c.flags;
        EXPECT_EQ(answer.seen.buttons, QMessageBox::Ok);
        EXPECT_EQ(answer.seen.buttonCount, 1);
        EXPECT_FALSE(anyMessageBoxVisible());
    }
}

TEST(MsgBox, AHandlerSeesTheMessageInsteadOfTheUser)
{
    struct Message {
        QString text;
        int flags;
    };
    std::vector<Message> seen;
    window::Services services;
    services.messageBox = [&](const QString& text, int flags) {
        EXPECT_FALSE(anyMessageBoxVisible());
        seen.push_back({text, flags});
    };
    services.message(QStringLiteral("first"), window::kMsgNoIcon, nullptr);
    services.message(QStringLiteral("second"), window::kMsgExclamation, nullptr);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "first");
    EXPECT_EQ(seen[0].flags, window::kMsgNoIcon);
    EXPECT_EQ(seen[1].text, "second");
    EXPECT_EQ(seen[1].flags, window::kMsgExclamation);

    ModalAnswer answer; // without a handler, the real box
    window::Services{}.message(QStringLiteral("third"), window::kMsgNoIcon, nullptr);
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Beep, RunsTheServicesHandlerOrTheDesktopsBell)
{
    int beeps = 0;
    window::Services services;
    services.beep = [&] { ++beeps; };
    services.alert();
    services.alert();
    window::Services{}.alert(); // QApplication::beep()
    EXPECT_EQ(beeps, 2);
}

} // namespace
