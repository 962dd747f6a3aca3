#include "window/controls.h"
#include "window/form.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records the three window events, with the inner size each saw.
class RecordingForm : public window::Form {
public:
    std::vector<std::string> events;

protected:
    void onLoad() override { record("load"); }
    void onResize() override { record("resize"); }
    void onUnload() override { record("unload"); }

private:
    void record(const char* name)
    {
        events.push_back(std::string(name) + ' ' + std::to_string(int(scaleWidth())) + 'x' +
                         std::to_string(int(scaleHeight())));
    }
};

TEST(Form, MeasuresInTwipsOfTheScreen)
{
    window::Form form;
    ASSERT_EQ(form.twipsPerPixel(), 15); // the offscreen screen has 96 DPI
    EXPECT_EQ(form.toPixels(22), 1);     // 1.47
    EXPECT_EQ(form.toPixels(23), 2);     // 1.53
    EXPECT_EQ(form.toPixels(-23), -2);
    EXPECT_EQ(form.toTwips(3), 45);

    form.setInnerSize(8520, 5175);
    EXPECT_EQ(form.size(), QSize(568, 345));
    EXPECT_EQ(form.scaleWidth(), 8520);
    EXPECT_EQ(form.scaleHeight(), 5175);
    form.setInnerSize(8527, 5183); // 568.47 and 345.53 pixels
    EXPECT_EQ(form.size(), QSize(568, 346));
}

TEST(Form, LoadsOnFirstShowThenResizesOnEveryChange)
{
    RecordingForm form;
    form.setInnerSize(3000, 1500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.events.empty()) << "no event before the first show";

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.events, (std::vector<std::string>{"load 3000x1500", "resize 3000x1500"}));

    form.setInnerSize(4500, 2250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.events.size() > 2; }));
    EXPECT_EQ(form.events.back(), "resize 4500x2250");

    const auto count = form.events.size();
    form.hide();
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.events.size(), count) << "a second show neither loads nor resizes";
}

TEST(Form, UnloadsOnceWhenClosed)
{
    RecordingForm form;
    form.setInnerSize(1500, 1500);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.events,
              (std::vector<std::string>{"load 1500x1500", "resize 1500x1500", "unload 1500x1500"}));
}

} // namespace

// The menu bar sits above the inner area: the controls keep their twips inside it, the
// inner area its size, and the window grows by the bar's height.
TEST(Form, MenuBarGrowsTheWindowAboveTheInnerArea)
{
    window::Form form;
    form.setInnerSize(3000, 1500);
    window::CommandButton before(&form, {240, 240, 1575, 375}, "Before");
    auto* bar = new QMenuBar;
    bar->addMenu("&File");
    form.setMenuBar(bar);
    const int menu = form.innerTop();
    ASSERT_GT(menu, 0);
    window::CommandButton after(&form, {240, 720, 1575, 375}, "After");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.scaleWidth(), 3000);
    EXPECT_EQ(form.scaleHeight(), 1500);
    EXPECT_EQ(form.height(), 100 + menu);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 200, menu));
    EXPECT_EQ(before.widget()->geometry(), QRect(16, 16 + menu, 105, 25));
    EXPECT_EQ(after.widget()->geometry(), QRect(16, 48 + menu, 105, 25));

    form.setInnerSize(4500, 2250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.width() == 300; }));
    EXPECT_EQ(form.scaleHeight(), 2250);
    EXPECT_EQ(bar->width(), 300) << "the bar spans the window";
}
