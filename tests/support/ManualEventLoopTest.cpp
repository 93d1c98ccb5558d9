/*
 * These tests pin down the order in which the manual loop runs timers and tasks, and how it hands
 * work between threads. Timer tests move only the virtual clock, so they need no real waiting; the
 * last test and the worker test use the real-time limit of runUntil.
 */
#include "tests/support/ManualEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ManualEventLoop;

TEST(ManualEventLoopTest, TimersFireInDueOrderAsTheClockAdvances) {
    ManualEventLoop loop;
    std::vector<std::string> fired;
    loop.scheduleAfter(3.0, [&] { fired.push_back("3.0"); });
    loop.scheduleAfter(1.0, [&] { fired.push_back("1.0a"); });
    loop.scheduleAfter(1.0, [&] { fired.push_back("1.0b"); });
    const auto cancelled = loop.scheduleAfter(2.0, [&] { fired.push_back("2.0"); });
    loop.cancelTimer(cancelled);
    // Cancelling an unknown id must leave the other timers in place.
    loop.cancelTimer(9999);

    loop.advance(0.999);
    EXPECT_TRUE(fired.empty());
    // The clock reaches exactly 1.0, which shows that a timer fires at its due time and not only
    // after it.
    loop.advance(0.001);
    EXPECT_EQ(fired, (std::vector<std::string>{"1.0a", "1.0b"}));
    loop.advance(5.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"1.0a", "1.0b", "3.0"}));
    // The 3.0 timer fired on the way, yet the clock still ends at the full sum: 0.999 + 0.001 +
    // 5.0.
    EXPECT_DOUBLE_EQ(loop.now(), 6.0);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST(ManualEventLoopTest, ATimerSetWhileAdvancingFiresAtItsOwnTime) {
    ManualEventLoop loop;
    std::vector<double> firedAt;
    loop.scheduleAfter(1.0, [&] {
        firedAt.push_back(loop.now());
        loop.scheduleAfter(1.0, [&] { firedAt.push_back(loop.now()); });
    });
    // The inner timer is set while the clock stands at 1.0, so it is due at 2.0 and not at 2.5,
    // and this step stops short of it.
    loop.advance(1.5);
    ASSERT_EQ(firedAt.size(), 1u);
    loop.advance(0.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1.0, 2.0}));
}

TEST(ManualEventLoopTest, ZeroDelayAndPostedTasksRunOnThePendingPass) {
    ManualEventLoop loop;
    int runs = 0;
    loop.scheduleAfter(0.0, [&] { ++runs; });
    loop.post([&] {
        ++runs;
        loop.post([&] { ++runs; });
    });
    // One call runs the posted task, then the task it posted, then the zero-delay timer, which
    // makes 3.
    EXPECT_EQ(loop.runPending(), 3);
    EXPECT_EQ(runs, 3);
}

TEST(ManualEventLoopTest, AWorkerHandsWorkToTheMainThreadAndWaits) {
    ManualEventLoop loop;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerResumed{false};
    std::thread worker([&] {
        EXPECT_FALSE(loop.isMainThread());
        loop.invokeOnMainAndWait([&] { ranOnMain = loop.isMainThread(); });
        workerResumed = true;
    });
    // The loop must run before the join: the worker is blocked until this thread executes its
    // task, so joining first would hang.
    EXPECT_TRUE(loop.runUntil([&] { return workerResumed.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(ManualEventLoopTest, InvokeOnTheMainThreadRunsAtOnce) {
    ManualEventLoop loop;
    bool ran = false;
    loop.invokeOnMainAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ManualEventLoopTest, RunUntilGivesUpAfterItsLimit) {
    ManualEventLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(20)));
}

} // namespace
