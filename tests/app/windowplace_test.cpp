#include "app/windowplace.h"
#include "choices/choicestore.h"
#include "monitor/form1.h"
#include "shareddata.h"
#include "window/services.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

} // namespace

// The Rhythm window beside the monitor: right of it, else left, else on the roomier side
// narrowed (not below its minimum); never over the room's edges, never on the monitor
// where the room has space beside it.
TEST(WindowPlace, ASecondWindowGoesBesideTheFirstWithinTheRoom)
{
    const QRect room(0, 24, 1920, 1056);
    const QSize rhythm(880, 700);
    struct Case {
        QRect monitor;
        QRect placed;
    };
    const Case cases[] = {
        {QRect(100, 100, 580, 400), QRect(688, 100, 880, 700)},  // right of it
        {QRect(1200, 100, 580, 400), QRect(312, 100, 880, 700)}, // no room right: left
        {QRect(600, 500, 580, 400), QRect(1188, 380, 732, 700)}, // right, narrowed; up in
        {QRect(700, 100, 580, 400), QRect(0, 100, 692, 700)},    // left is roomier
        {QRect(0, 24, 1700, 1000), QRect(1320, 24, 600, 700)},   // too narrow: its minimum
        {QRect(-300, 100, 580, 400), QRect(288, 100, 880, 700)}, // partly off the screen
    };
    for (const auto& [monitor, placed] : cases) {
        const QRect got = besideWindow(monitor, rhythm, room, 600);
        EXPECT_EQ(got, placed) << monitor.x() << "," << monitor.y();
        EXPECT_TRUE(room.contains(got));
    }
    // Where only a move of the monitor leaves room beside it, it moves as little as that
    // takes, toward its roomier side; where the room holds no two windows, it stays.
    const QRect small(0, 0, 1024, 768);
    const std::pair<QRect, QRect> moves[] = {
        {QRect(228, 210, 570, 380), QRect(316, 210, 570, 380)}, // left is roomier: right
        {QRect(200, 0, 570, 380), QRect(138, 0, 570, 380)},     // right is roomier: left
        {QRect(100, 0, 570, 380), QRect(100, 0, 570, 380)},     // room right: no move
        {QRect(400, 0, 570, 380), QRect(400, 0, 570, 380)},     // room left: no move
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},         // no room for both
    };
    for (const auto& [monitor, moved] : moves)
        EXPECT_EQ(makeRoomBeside(monitor, small, 308), moved) << monitor.x();

    // No larger than the room, however large it asks to be.
    EXPECT_EQ(besideWindow(QRect(0, 24, 400, 300), QSize(5000, 5000), QRect(0, 0, 1024, 768), 300),
              QRect(408, 0, 616, 768));
}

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
    const auto conf = sharedData("repro/config-geometry-40000.conf");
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
