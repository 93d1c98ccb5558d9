#pragma once

#include "platform/EventLoop.h"
#include "platform/NotificationCenter.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace navigator {

class FwlServerAccessRequest;

// Runs server access requests one at a time, in the order queued, on its own thread, and
// delivers each request's start and end notifications on the main thread: the worker waits
// until every observer has returned. Queue operations and cancels are for the main thread.
class FwlServerAccessWorker {
public:
    // Notifications are posted through the centre on the loop's main thread, with the worker
    // as their object.
    FwlServerAccessWorker(platform::EventLoop& eventLoop,
                          platform::NotificationCenter& notificationCenter);
    // Stops the loop, cancels the running request, drops the waiting ones and joins the
    // thread. A notification not yet delivered is given up, so the main thread may destroy a
    // busy worker (not from inside one of its notifications).
    ~FwlServerAccessWorker();
    FwlServerAccessWorker(const FwlServerAccessWorker&) = delete;
    FwlServerAccessWorker& operator=(const FwlServerAccessWorker&) = delete;

    // Starts the thread that runs executeRequests; false when it cannot be created. Once.
    bool startThread();
    // The worker loop (the thread's entry): takes the oldest request and executes it, and
    // sleeps while there is nothing to do, until the worker is destroyed.
    void executeRequests();

    // Appends the request to the queue; a null request is ignored.
    void putRequest(std::shared_ptr<FwlServerAccessRequest> request);

    // Called by a request's execute on the worker thread: deliver its start (end)
    // notification on the main thread and return once every observer has returned.
    void sendStartNotify(FwlServerAccessRequest& request);
    void sendEndNotify(FwlServerAccessRequest& request);

    // Waiting requests plus one while a request runs.
    std::size_t numOfRequests() const;
    // The request whose execute is running, if any; observers of its notifications read it.
    std::shared_ptr<FwlServerAccessRequest> workingRequest() const;

    // Runs the task on the main thread and returns once it has returned (at once when called
    // on the main thread). Answers false, without running it, when the worker is being
    // destroyed before the main thread has begun the task. For requests that drive main-thread
    // machinery from execute().
    bool runOnMainAndWait(const std::function<void()>& task);
    // The loop that runs the main thread's work, and the centre that the worker's requests post
    // their notifications (start, end, progress) through.
    platform::EventLoop& eventLoop() const { return eventLoop_; }
    platform::NotificationCenter& notificationCenter() const { return notificationCenter_; }

    // Cancels the running request, if any.
    void cancelWorkingRequest();
    // Drops the waiting requests unstarted (nobody is told), then cancels the running one.
    void cancelAllRequest();

private:
    struct HandOff;

    std::size_t SAW_NumOfRequestsLocked() const;
    void SAW_SendStartNotify(FwlServerAccessRequest& request);
    void SAW_SendEndNotify(FwlServerAccessRequest& request);
    // Releases the queue lock with the condition and wakes the loop.
    void SAW_UnlockWithCondition(std::unique_lock<std::mutex>& lock, int condition);

    platform::EventLoop& eventLoop_;
    platform::NotificationCenter& notificationCenter_;

    // The queue lock with its integer condition: 1 = there may be work, 0 = nothing to do.
    mutable std::mutex conditionLock_RequestQueueLock;
    std::condition_variable conditionChanged_;
    int condition_ = 0;
    // Guarded by the queue lock:
    std::deque<std::shared_ptr<FwlServerAccessRequest>> mutableArray_RequestQueue;
    std::shared_ptr<FwlServerAccessRequest> serverAccessRequest_Working;
    bool bool_IsQueueFlag = true;
    std::shared_ptr<HandOff> handOff_;

    std::thread thread_;
};

} // namespace navigator
