#include "platform/qt/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::QtEventLoop;

// Spins Qt's event loop until `done` or two seconds pass.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(QtEventLoopTest, TimersFireInOrderAndACancelledOneNever) {
    QtEventLoop loop;
    std::vector<int> fired;
    loop.scheduleAfter(0.05, [&] { fired.push_back(2); });
    loop.scheduleAfter(0.0, [&] { fired.push_back(1); });
    const auto cancelled = loop.scheduleAfter(0.02, [&] { fired.push_back(99); });
    loop.cancelTimer(cancelled);
    ASSERT_TRUE(spinUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST(QtEventLoopTest, AWorkerThreadWaitsForTheMainThreadToRunItsTask) {
    QtEventLoop loop;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> resumed{false};
    std::atomic<int> posted{0};
    std::thread worker([&] {
        loop.invokeOnMainAndWait([&] { ranOnMain = loop.isMainThread(); });
        resumed = true;
        loop.post([&] { posted = loop.isMainThread() ? 1 : -1; });
    });
    EXPECT_TRUE(spinUntil([&] { return resumed && posted != 0; }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(posted, 1);
}

} // namespace
