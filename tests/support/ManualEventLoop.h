#pragma once

#include "platform/EventLoop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// An event loop driven by hand, with a virtual clock: tests advance time and run what is
// due. The thread that creates it is its main thread; other threads may post tasks and hand
// work over with invokeOnMainAndWait, which waits until the main thread runs the loop.
class ManualEventLoop final : public EventLoop {
public:
    ManualEventLoop();
    ~ManualEventLoop() override;

    TimerId scheduleAfter(double seconds, Task task) override;
    void cancelTimer(TimerId id) override;
    void post(Task task) override;
    void invokeOnMainAndWait(Task task) override;
    bool isMainThread() const override;

    // Seconds of virtual time since the loop was made.
    double now() const { return now_; }
    // Moves the clock forward, firing every timer that falls due on the way in time order
    // (posted tasks run before each timer). Returns the number of tasks and timers run.
    int advance(double seconds);
    // Runs the queued tasks, including those queued while running, and timers due now.
    int runPending();
    // Runs queued tasks as they arrive from other threads until `done` answers true or the
    // real-time limit passes; answers whether `done` came true.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::size_t pendingTimerCount() const;

private:
    bool runOneTask();
    bool fireOneDueTimer();

    const std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Task> tasks_;
    // Due time and sequence number order the timers; equal times fire in scheduling order.
    std::map<std::pair<double, TimerId>, Task> timers_;
    TimerId nextTimer_ = 1;
    double now_ = 0.0;
};

} // namespace platform
