#include "modalanswer.h"
#include "window/controls.h"
#include "window/messagebox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using window::TwipsRect;

TEST(PlaceInTwips, RoundsEachEdgeToTheNearestPixel)
{
    window::Form form;
    QWidget child(&form);
    const struct {
        TwipsRect twips;
        QRect pixels;
    } cases[] = {
        {{240, 960, 7935, 3975}, {16, 64, 529, 265}},
        {{22, 23, 7, 8}, {1, 2, 0, 1}}, // 1.47, 1.53, 0.47, 0.53
    };
    for (const auto& c : cases) {
        window::placeInTwips(&form, &child, c.twips);
        EXPECT_EQ(child.geometry(), c.pixels);
    }
}

// A shown, active form with two text boxes, the second one multi-line.
class TextBoxFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<window::Form>();
        form->setInnerSize(6000, 3000);
        first = std::make_unique<window::TextBox>(form.get(), TwipsRect{120, 120, 1500, 300},
                                                  QStringLiteral("6"));
        second = std::make_unique<window::TextBox>(form.get(), TwipsRect{120, 600, 1500, 600},
                                                   QStringLiteral("Text4"), true);
        first->lostFocus = [this] { ++firstLost; };
        second->lostFocus = [this] { ++secondLost; };
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        focus(first->widget());
        firstLost = secondLost = 0;
    }

    void TearDown() override
    {
        first.reset();
        second.reset();
        form.reset();
    }

    static void focus(QWidget* widget)
    {
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }

    std::unique_ptr<window::Form> form;
    std::unique_ptr<window::TextBox> first;
    std::unique_ptr<window::TextBox> second;
    int firstLost = 0;
    int secondLost = 0;
};

TEST_F(TextBoxFocus, LostFocusRunsForTheBoxTheFocusLeaves)
{
    focus(second->widget());
    EXPECT_EQ(firstLost, 1);
    EXPECT_EQ(secondLost, 0);
    focus(first->widget());
    EXPECT_EQ(firstLost, 1);
    EXPECT_EQ(secondLost, 1);
}

// The message box takes the activation from the form; the offscreen platform does not give
// it back when the box closes, as a window manager would.
// Tab leaves either kind of box for the next control and types nothing, Shift+Tab for the
// one before, as in the classic toolkit; a multi-line box still takes Return.
TEST_F(TextBoxFocus, TabMovesTheFocusOutOfEitherBox)
{
    QTest::keyClick(first->widget(), Qt::Key_Tab);
    ASSERT_TRUE(second->widget()->hasFocus());
    EXPECT_EQ(firstLost, 1);
    QTest::keyClick(second->widget(), Qt::Key_Tab);
    EXPECT_FALSE(second->widget()->hasFocus()) << "Tab is trapped in the multi-line box";
    EXPECT_EQ(second->text(), "Text4");
    EXPECT_EQ(secondLost, 1);

    focus(second->widget());
    QTest::keyClick(second->widget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(first->widget()->hasFocus());
    EXPECT_EQ(second->text(), "Text4");

    focus(second->widget());
    QTest::keyClick(second->widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(second->widget(), Qt::Key_Return);
    EXPECT_EQ(second->text(), "Text4\n");
}

TEST_F(TextBoxFocus, LostFocusMayShowAModalMessageBox)
{
    first->lostFocus = [this] {
        ++firstLost;
        window::msgBox(QStringLiteral("Value must be between 1 and 20 seconds"),
                       window::kMsgExclamation, form.get());
    };
    ModalAnswer answer;
    second->widget()->setFocus();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(firstLost, 1);
    EXPECT_EQ(form->focusWidget(), second->widget());
}

// The classic validation: give the focus back, then complain. Showing the box takes the
// focus from the box again while its handler still runs; that must not start it anew.
TEST_F(TextBoxFocus, LostFocusDoesNotRunAgainWhileItRuns)
{
    first->lostFocus = [this] {
        ++firstLost;
        first->widget()->setFocus();
        window::msgBox(QStringLiteral("again"), window::kMsgNoIcon, form.get());
    };
    ModalAnswer answer;
    second->widget()->setFocus();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(firstLost, 1);
    EXPECT_EQ(form->focusWidget(), first->widget());
}

TEST_F(TextBoxFocus, LostFocusMayDeleteTheBox)
{
    first->lostFocus = [this] { delete first->widget(); };
    second->widget()->setFocus();
    EXPECT_TRUE(second->widget()->hasFocus());
    first.reset(); // the wrapper outlives its widget
}

TEST_F(TextBoxFocus, DestroyingTheFormWithAFocusedBoxRunsNothing)
{
    first->lostFocus = [] { FAIL() << "lostFocus during destruction"; };
    first.reset(); // a form's members go before its child widgets
    form.reset();
}

TEST_F(TextBoxFocus, DisabledBoxesTakeNoInput)
{
    for (window::TextBox* box : {first.get(), second.get()}) {
        box->setText(QString());
        box->setEnabled(false);
        EXPECT_FALSE(box->enabled());
        QTest::keyClicks(box->widget(), QStringLiteral("12"));
        EXPECT_EQ(box->text(), "");

        box->setEnabled(true);
        EXPECT_TRUE(box->enabled());
        focus(box->widget());
        QTest::keyClicks(box->widget(), QStringLiteral("12"));
        EXPECT_EQ(box->text(), "12");
    }
}

TEST(TextBox, KeepsTheTextExactlyAsWritten)
{
    window::Form form;
    window::TextBox single(&form, {0, 0, 900, 300}, QStringLiteral("Text1"));
    window::TextBox multi(&form, {0, 300, 900, 900}, QStringLiteral("Text4"), true);
    EXPECT_EQ(single.text(), "Text1");
    EXPECT_EQ(multi.text(), "Text4");
    single.setText(QStringLiteral(" 0.5 "));
    multi.setText(QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(single.text(), " 0.5 ");
    EXPECT_EQ(multi.text(), "first line\nsecond line");
}

// Offscreen, a box keeps a new text back from its edit widget until the widget is used:
// held through a pointer taken before, the widget still paints, and takes keys, with the
// text the program wrote last.
TEST(TextBox, OffscreenTheWidgetShowsTheLastTextWhenPaintedOrTyped)
{
    window::Form form;
    ASSERT_TRUE(form.offscreen());
    form.setInnerSize(6000, 3000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const bool multiLine : {false, true}) {
        SCOPED_TRACE(multiLine ? "multi-line" : "single-line");
        window::TextBox box(&form, {120, 120, 1500, 600}, QStringLiteral("Text1"), multiLine);
        window::TextBox written(&form, {120, 900, 1500, 600}, QStringLiteral("52920"), multiLine);
        QWidget* const edit = box.widget();
        edit->show();
        written.widget()->show();
        box.setText(QStringLiteral("2205"));
        box.setText(QStringLiteral("52920"));
        EXPECT_EQ(box.text(), "52920");
        EXPECT_EQ(edit->grab().toImage(), written.widget()->grab().toImage());

        box.setText(QStringLiteral("7"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12"));
        EXPECT_EQ(box.text(), "127") << "typed before the text, where the cursor stands";
    }
}

// A form shown with one control; the control gets mouse clicks.
class ClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setInnerSize(6000, 3000);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    window::Form form;
    int clicks = 0;
};

TEST_F(ClickTest, CheckBoxClickFollowsOnlyTheUsersChanges)
{
    window::CheckBox box(&form, {3360, 600, 975, 315}, QStringLiteral("AutoSet"), 1);
    box.click = [&] {
        ++clicks;
        EXPECT_EQ(box.value(), 0) << "click runs after the change";
    };
    EXPECT_EQ(box.value(), 1);
    QTest::mouseClick(box.widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(box.value(), 0);

    box.click = [&] { ++clicks; };
    box.setValue(1);
    EXPECT_EQ(box.value(), 1);
    box.setValue(0);
    EXPECT_EQ(clicks, 1) << "setValue is no click";
}

TEST_F(ClickTest, CommandButtonKeepsItsCaptionAndRunsClick)
{
    window::CommandButton button(&form, {240, 240, 1575, 375}, QStringLiteral("Start Recording"));
    button.click = [&] { ++clicks; };
    EXPECT_EQ(button.caption(), "Start Recording");
    button.setCaption(QStringLiteral("&Stop  Recording "));
    EXPECT_EQ(button.caption(), "&Stop  Recording ");
    QTest::mouseClick(button.widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Focused, the button answers Space, Return and the keypad's Enter alike, once a press;
// a disabled one answers none, and other keys do nothing.
TEST_F(ClickTest, CommandButtonAnswersSpaceAndEnter)
{
    window::CommandButton button(&form, {240, 240, 1575, 375}, QStringLiteral("Start Recording"));
    button.click = [&] { ++clicks; };
    button.widget()->setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    for (const Case c : {Case{Qt::Key_Space, {}, 1}, Case{Qt::Key_Return, {}, 1},
                         Case{Qt::Key_Enter, Qt::KeypadModifier, 1}, Case{Qt::Key_A, {}, 0},
                         Case{Qt::Key_Return, Qt::ControlModifier, 0}}) {
        SCOPED_TRACE(int(c.key));
        clicks = 0;
        QTest::keyClick(button.widget(), c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks);
    }
    button.widget()->setEnabled(false);
    clicks = 0;
    QTest::keyClick(button.widget(), Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
}

} // namespace
