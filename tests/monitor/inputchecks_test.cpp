#include "formfixture.h"

#include <QApplication>
#include <QTest>

using InputChecks = FormFixture;

TEST_F(InputChecks, GraphTimeIsHeldFromOneToTwentySeconds)
{
    const std::pair<const char*, bool> cases[] = {
        {"20", true},   {"1", true},    {"2.5", true}, {"20.5", false},
        {"0.9", false}, {"abc", false}, {"", false},   {"-6", false},
    };
    for (const auto& [text, accepted] : cases) {
        messages.clear();
        form->Buffer.setText(text);
        form->Buffer.lostFocus();
        if (accepted) {
            EXPECT_TRUE(messages.empty()) << text;
            EXPECT_EQ(form->Buffer.text(), text);
        } else {
            ASSERT_EQ(messages.size(), 1u) << text;
            EXPECT_EQ(messages[0].text, "Value must be between 1 and 20 seconds");
            EXPECT_EQ(messages[0].flags, 48);
            EXPECT_EQ(form->Buffer.text(), "6") << text;
        }
    }
}

TEST_F(InputChecks, LeavingTheBoxChecksIt)
{
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Buffer.widget()->setFocus(Qt::TabFocusReason);
    form->Buffer.setText("25");
    form->Command1.widget()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->Buffer.text(), "6");
}

TEST_F(InputChecks, AutoSetGreysOrFreesTheLevelWithoutChangingIt)
{
    form->TriggerLevel.setText("0.3");
    form->AutoTrigger.setValue(0);
    form->AutoTrigger.click();
    EXPECT_TRUE(form->TriggerLevel.enabled());
    form->AutoTrigger.setValue(1);
    form->AutoTrigger.click();
    EXPECT_FALSE(form->TriggerLevel.enabled());
    EXPECT_EQ(form->TriggerLevel.text(), "0.3");
}
