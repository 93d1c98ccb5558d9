#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The main thread's event loop as logic sees it: one-shot timers, tasks queued from any
// thread, and a blocking hand-off from a worker thread to the main thread.
class EventLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~EventLoop() = default;

    // Runs the task once on the main thread after the given number of seconds (0 runs it on
    // the next turn of the loop). Main thread only.
    virtual TimerId scheduleAfter(double seconds, Task task) = 0;
    // Stops a timer that has not fired yet; an unknown or fired timer is ignored.
    virtual void cancelTimer(TimerId id) = 0;
    // Queues the task to run on the main thread; callable from any thread.
    virtual void post(Task task) = 0;
    // Runs the task on the main thread and returns once it has returned. Called on the main
    // thread, it runs the task at once.
    virtual void invokeOnMainAndWait(Task task) = 0;
    virtual bool isMainThread() const = 0;
};

} // namespace platform
