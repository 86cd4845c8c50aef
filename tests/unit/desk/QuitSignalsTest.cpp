#include "desk/QuitSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

int testHandlerHits = 0;
void testHandler(int) {
    ++testHandlerHits;
}

// Raises the signal and runs the event loop until the quit callback has it.
int deliver(desk::QuitSignals& watcher, int kind) {
    int got = 0;
    watcher.onQuit = [&](int signal) { got = signal; };
    std::raise(kind);
    EXPECT_EQ(got, 0) << "never from inside the handler";
    QDeadlineTimer deadline(5000);
    while (!got && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return got;
}

TEST(OverlayQuitSignals, EachSignalQuitsOnTheMainLoopAndOldHandlersComeBack) {
    const int kinds[3] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction mine = {}, old[3];
    mine.sa_handler = testHandler;
    sigemptyset(&mine.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kinds[i], &mine, &old[i]);

    {
        desk::QuitSignals watcher;
        ASSERT_TRUE(watcher.isInstalled());
        desk::QuitSignals second; // cannot take the handlers while the first holds them
        EXPECT_FALSE(second.isInstalled());
        for (int kind : kinds)
            EXPECT_EQ(deliver(watcher, kind), kind);
        EXPECT_EQ(testHandlerHits, 0);
    }

    // Gone: the handlers in place before are back, and a new one can take them again.
    std::raise(SIGHUP);
    EXPECT_EQ(testHandlerHits, 1);
    {
        desk::QuitSignals again;
        EXPECT_TRUE(again.isInstalled());
        EXPECT_EQ(deliver(again, SIGTERM), SIGTERM);
    }
    for (int i = 0; i < 3; ++i)
        sigaction(kinds[i], &old[i], nullptr);
}

} // namespace
