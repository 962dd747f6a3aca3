#include "app/windowplace.h"
#include "choices/choicestore.h"
#include "monitor/form1.h"
#include "window/services.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A damaged input beside the source tree: ../shared/repro/NAME.
std::filesystem::path sharedRepro(const std::string& name)
{
    const char* root = std::getenv("HM_SOURCE_DIR");
    if (!root)
        return {};
    const auto path = std::filesystem::path(root) / ".." / "shared" / "repro" / name;
    std::error_code error;
    return std::filesystem::exists(path, error) ? path : std::filesystem::path();
}

} // namespace

TEST(WindowPlace, AWindowIsFittedIntoTheRoom)
{
    const QRect room(0, 24, 1920, 1056);
    const std::pair<QRect, QRect> cases[] = {
        {QRect(100, 100, 640, 480), QRect(100, 100, 640, 480)},   // fits: as it was
        {QRect(0, 0, 40000, 40000), QRect(0, 24, 1920, 1056)},    // the room's size
        {QRect(1800, 900, 640, 480), QRect(1280, 600, 640, 480)}, // moved back in
        {QRect(-5000, -5000, 640, 480), QRect(0, 24, 640, 480)},  // from beyond the left
        {QRect(500, 100, 3000, 300), QRect(0, 100, 1920, 300)},   // too wide only
        {QRect(2000, 24, 100, 100), QRect(1820, 24, 100, 100)},   // on a screen now gone
    };
    for (const auto& [window, fitted] : cases)
        EXPECT_EQ(fitInto(window, room), fitted)
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    EXPECT_EQ(fitInto(QRect(50, 50, 100, 100), QRect(1920, 0, 1280, 1024)),
              QRect(1920, 50, 100, 100)); // a second screen's room
}

// A kept geometry of 40,000 x 40,000 pixels, or any larger than the screen: restored as it
// is, the window would be larger than the screen (a backing store of gigabytes, saved back
// at the end); placed, it fits the screen.
TEST(WindowPlace, AHugeKeptGeometryIsClampedToTheScreen)
{
    const auto conf = sharedRepro("config-geometry-40000.conf");
    if (conf.empty())
        GTEST_SKIP() << "shared/repro is not beside the source tree";
    const QByteArray geometry =
        choices::ChoiceStore(QString::fromStdString(conf.string())).geometry();
    ASSERT_FALSE(geometry.isEmpty());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();

    // The monitor's window is too large for the stack.
    window::Services services;
    auto form = [&services] { return std::make_unique<monitor::Form1>(services); };
    const auto placed = form();
    restoreOnScreens(*placed, geometry);
    EXPECT_TRUE(room.contains(placed->frameGeometry()))
        << placed->width() << "x" << placed->height();

    // One this Qt restores as it was: larger than the screen until fitted.
    const auto big = form();
    big->setGeometry(room.left() + 100, room.top() + 50, room.width() * 3, room.height() * 2);
    const auto unfitted = form();
    ASSERT_TRUE(unfitted->restoreGeometry(big->saveGeometry()));
    ASSERT_GT(unfitted->frameGeometry().width(), room.width());
    const auto fitted = form();
    restoreOnScreens(*fitted, big->saveGeometry());
    EXPECT_TRUE(room.contains(fitted->frameGeometry()))
        << fitted->x() << "," << fitted->y() << " " << fitted->width() << "x" << fitted->height();

    // A geometry that fits is restored as it was kept.
    const auto small = form();
    small->setGeometry(room.left() + 40, room.top() + 30, 400, 300);
    const auto again = form();
    restoreOnScreens(*again, small->saveGeometry());
    EXPECT_EQ(again->geometry(), small->geometry());
}
