/*
 * Other threads put work into a locked task queue, and timers wait in a map sorted by due time and
 * then id. runPending drains both on the main thread, taking each entry out under the mutex and
 * running it with the mutex released. advance moves the virtual clock from one due time to the
 * next and calls runPending at each stop. runUntil leaves the clock alone and sleeps in real time
 * until a post wakes it.
 */
#include "tests/support/ManualEventLoop.h"

#include <stdexcept>

namespace platform {

ManualEventLoop::ManualEventLoop() : mainThread_(std::this_thread::get_id()) {}

ManualEventLoop::~ManualEventLoop() = default;

EventLoop::TimerId ManualEventLoop::scheduleAfter(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    const TimerId id = nextTimer_++;
    // A negative delay counts as 0. At time 2.0 a delay of 3.0 gives the key {5.0, id}, and the
    // rising id keeps equal due times in scheduling order.
    timers_.emplace(std::pair{now_ + (seconds > 0 ? seconds : 0.0), id}, std::move(task));
    return id;
}

void ManualEventLoop::cancelTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    // The map is sorted by due time, so an id has to be searched for. An id that has fired or
    // never existed changes nothing.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

void ManualEventLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    arrived_.notify_all();
}

void ManualEventLoop::invokeOnMainAndWait(Task task) {
    if (isMainThread()) {
        // Queueing here would deadlock, because the main thread would wait for a task that it
        // alone can run.
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
        task();
        // Notifying under the lock keeps the waiter from returning and destroying these locals
        // while they are still in use.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool ManualEventLoop::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

bool ManualEventLoop::runOneTask() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs unlocked, since a task may post, schedule or cancel, and each of those takes the same
    // mutex.
    task();
    return true;
}

bool ManualEventLoop::fireOneDueTimer() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (timers_.empty() || timers_.begin()->first.first > now_) {
            return false;
        }
        task = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
    }
    task();
    return true;
}

int ManualEventLoop::runPending() {
    // advance and runUntil come through here too, so they throw on any other thread as well.
    if (!isMainThread()) {
        throw std::logic_error("ManualEventLoop runs on the thread that made it");
    }
    int count = 0;
    for (;;) {
        // The short circuit empties the task queue before each timer, including tasks that the
        // previous timer posted.
        if (runOneTask() || fireOneDueTimer()) {
            ++count;
            continue;
        }
        return count;
    }
}

int ManualEventLoop::advance(double seconds) {
    int count = runPending();
    // With timers at 1.0 and 3.0, advance(2.5) from 0 stops at 1.0, fires, and ends at 2.5 with
    // the second still pending.
    const double target = now_ + (seconds > 0 ? seconds : 0.0);
    for (;;) {
        double next = 0.0;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                break;
            }
            next = timers_.begin()->first.first;
        }
        if (next > now_) {
            now_ = next;
        }
        count += runPending();
    }
    now_ = target;
    count += runPending();
    return count;
}

bool ManualEventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
            // runPending locks the mutex itself, so it must be free before this last pass.
            lock.unlock();
            runPending();
            return done();
        }
    }
}

std::size_t ManualEventLoop::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

} // namespace platform
