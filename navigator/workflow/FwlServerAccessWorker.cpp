#include "navigator/workflow/FwlServerAccessWorker.h"

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <system_error>
#include <utility>
#include <vector>

namespace navigator {

// One hand-off of a task to the main thread. The task sits in the event loop's queue and may
// outlive the worker, so the state it shares with the waiting worker thread is its own.
struct FwlServerAccessWorker::HandOff {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;   // the main thread has begun the task
    bool done = false;      // ... and it has returned
    bool stopping = false;  // the worker is being destroyed
    bool abandoned = false; // the worker stopped waiting; the task must not run
};

FwlServerAccessWorker::FwlServerAccessWorker(platform::EventLoop& eventLoop,
                                             platform::NotificationCenter& notificationCenter)
    : eventLoop_(eventLoop), notificationCenter_(notificationCenter) {}

FwlServerAccessWorker::~FwlServerAccessWorker() {
    std::shared_ptr<HandOff> handOff;
    {
        std::unique_lock lock(conditionLock_RequestQueueLock);
        bool_IsQueueFlag = false;
        handOff = handOff_;
    }
    conditionChanged_.notify_all();
    cancelAllRequest();
    if (handOff) {
        {
            std::lock_guard lock(handOff->mutex);
            handOff->stopping = true;
        }
        handOff->changed.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool FwlServerAccessWorker::startThread() {
    if (thread_.joinable()) {
        return true;
    }
    try {
        thread_ = std::thread([this] { executeRequests(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void FwlServerAccessWorker::SAW_UnlockWithCondition(std::unique_lock<std::mutex>& lock,
                                                    int condition) {
    condition_ = condition;
    lock.unlock();
    conditionChanged_.notify_all();
}

void FwlServerAccessWorker::executeRequests() {
    for (;;) {
        std::shared_ptr<FwlServerAccessRequest> request;
        {
            std::unique_lock lock(conditionLock_RequestQueueLock);
            conditionChanged_.wait(lock, [this] { return condition_ == 1 || !bool_IsQueueFlag; });
            if (!bool_IsQueueFlag) {
                return;
            }
            if (!mutableArray_RequestQueue.empty()) {
                serverAccessRequest_Working = std::move(mutableArray_RequestQueue.front());
                mutableArray_RequestQueue.pop_front();
                request = serverAccessRequest_Working;
            }
            // A request just taken counts as running, so the condition stays 1 until a pass
            // finds nothing at all.
            SAW_UnlockWithCondition(lock, SAW_NumOfRequestsLocked() != 0 ? 1 : 0);
        }
        if (request) {
            request->execute();
            std::lock_guard lock(conditionLock_RequestQueueLock);
            serverAccessRequest_Working.reset();
        }
        // The request is dropped here, outside the lock.
    }
}

void FwlServerAccessWorker::putRequest(std::shared_ptr<FwlServerAccessRequest> request) {
    if (!request) {
        return;
    }
    std::unique_lock lock(conditionLock_RequestQueueLock);
    mutableArray_RequestQueue.push_back(std::move(request));
    SAW_UnlockWithCondition(lock, 1);
}

std::size_t FwlServerAccessWorker::SAW_NumOfRequestsLocked() const {
    return mutableArray_RequestQueue.size() + (serverAccessRequest_Working ? 1 : 0);
}

std::size_t FwlServerAccessWorker::numOfRequests() const {
    std::lock_guard lock(conditionLock_RequestQueueLock);
    return SAW_NumOfRequestsLocked();
}

std::shared_ptr<FwlServerAccessRequest> FwlServerAccessWorker::workingRequest() const {
    std::lock_guard lock(conditionLock_RequestQueueLock);
    return serverAccessRequest_Working;
}

void FwlServerAccessWorker::cancelWorkingRequest() {
    // The reference keeps a request that is just ending alive until its cancel has returned.
    if (const std::shared_ptr<FwlServerAccessRequest> working = workingRequest()) {
        working->cancel();
    }
}

void FwlServerAccessWorker::cancelAllRequest() {
    std::deque<std::shared_ptr<FwlServerAccessRequest>> dropped;
    {
        std::unique_lock lock(conditionLock_RequestQueueLock);
        dropped.swap(mutableArray_RequestQueue);
        SAW_UnlockWithCondition(lock, 0);
    }
    dropped.clear();
    cancelWorkingRequest();
}

void FwlServerAccessWorker::sendStartNotify(FwlServerAccessRequest& request) {
    runOnMainAndWait([this, &request] { SAW_SendStartNotify(request); });
}

void FwlServerAccessWorker::sendEndNotify(FwlServerAccessRequest& request) {
    runOnMainAndWait([this, &request] { SAW_SendEndNotify(request); });
}

void FwlServerAccessWorker::SAW_SendStartNotify(FwlServerAccessRequest& request) {
    if (const std::optional<std::string> name = request.startNotificationName()) {
        notificationCenter_.postNotification(*name, this, request.requestInfo());
    }
}

void FwlServerAccessWorker::SAW_SendEndNotify(FwlServerAccessRequest& request) {
    if (const std::optional<std::string> name = request.endNotificationName()) {
        notificationCenter_.postNotification(*name, this, request.requestResult());
    }
}

bool FwlServerAccessWorker::runOnMainAndWait(const std::function<void()>& task) {
    if (eventLoop_.isMainThread()) {
        task();
        return true;
    }
    // The loop's own blocking hand-off cannot be given up, and a worker destroyed on the main
    // thread would wait for ever; this one posts the task and waits until it has run, or until
    // the worker stops before the main thread has begun it.
    auto handOff = std::make_shared<HandOff>();
    bool ran = false;
    {
        std::lock_guard lock(conditionLock_RequestQueueLock);
        if (!bool_IsQueueFlag) {
            return false;
        }
        handOff_ = handOff;
    }
    eventLoop_.post([handOff, task] {
        {
            std::lock_guard lock(handOff->mutex);
            if (handOff->abandoned) {
                return;
            }
            handOff->started = true;
        }
        task();
        {
            std::lock_guard lock(handOff->mutex);
            handOff->done = true;
        }
        handOff->changed.notify_all();
    });
    {
        std::unique_lock lock(handOff->mutex);
        handOff->changed.wait(
            lock, [&] { return handOff->done || (handOff->stopping && !handOff->started); });
        handOff->abandoned = !handOff->done;
        ran = handOff->done;
    }
    std::lock_guard lock(conditionLock_RequestQueueLock);
    handOff_.reset();
    return ran;
}

} // namespace navigator
