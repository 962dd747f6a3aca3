#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

// Each termination signal ends the event loop instead of the process (the test would die
// otherwise), and only the first time: the next one of the same has its default action
// back. One process handles them all, since the handlers are installed once.
TEST(QuitOnSignal, FirstTerminationSignalEndsTheEventLoop)
{
    quitOnTerminationSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}
