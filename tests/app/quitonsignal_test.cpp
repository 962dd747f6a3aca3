#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

// SIGTERM ends the event loop instead of the process (the test would die otherwise), and
// only the first time: the next one has its default action back.
TEST(QuitOnSignal, FirstTerminationSignalEndsTheEventLoop)
{
    quitOnTerminationSignals();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
