#pragma once

#include "navigator/workflow/FwlError.h"
#include "platform/Value.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlServerAccessWorker;

// The base of every request that the server access worker runs: the worker, the unique
// software name the request is about and the first error it met. Subclasses name their
// notifications (through FwlNamedServerAccessRequest) and do their work in execute(), which runs
// on the worker thread; cancel() is called on the main thread, possibly while execute() runs.
class FwlServerAccessRequest {
public:
    // Keys of the notifications' user information.
    static constexpr std::string_view kUniqueSoftwareNameKey = "request unique software name";
    static constexpr std::string_view kErrorKey = "server access request error alert num";

    FwlServerAccessRequest() = default;
    explicit FwlServerAccessRequest(FwlServerAccessWorker* worker) : worker_(worker) {}
    FwlServerAccessRequest(FwlServerAccessWorker* worker,
                           std::optional<std::string> uniqueSoftwareName)
        : worker_(worker), uniqueSoftwareName_(std::move(uniqueSoftwareName)) {}
    virtual ~FwlServerAccessRequest() = default;
    FwlServerAccessRequest(const FwlServerAccessRequest&) = delete;
    FwlServerAccessRequest& operator=(const FwlServerAccessRequest&) = delete;

    FwlServerAccessWorker* currentWorker() const { return worker_; }
    const std::optional<std::string>& requestUniqueSoftwareName() const {
        return uniqueSoftwareName_;
    }

    // Names of the start and end notifications; a request without names posts nothing.
    virtual std::optional<std::string> startNotificationName() const { return std::nullopt; }
    virtual std::optional<std::string> endNotificationName() const { return std::nullopt; }

    // User information of the start notification; none here.
    virtual std::optional<platform::Dictionary> requestInfo() const { return std::nullopt; }
    // User information of the end notification: the unique software name when there is one
    // and the recorded error (in its value form, FwlError::toValue) when there is one.
    virtual platform::Dictionary requestResult() const;

    // Records the error unless one is recorded already; an absent error is ignored.
    void setRequestError(const std::optional<FwlError>& error);
    std::optional<FwlError> requestError() const;
    // Forgets the recorded error unless its code is keptCode, in one step, so that an error
    // recorded meanwhile on another thread (a cancel) is never lost. Answers the error still
    // recorded afterwards: the kept one, or none.
    std::optional<FwlError> forgetRequestErrorUnlessCode(int keptCode);

    // Hands the task to the main thread through the worker and waits until it has returned.
    // False when it did not run because the worker is being destroyed. Without a worker the
    // task runs on the calling thread.
    bool runOnMainAndWait(const std::function<void()>& task);

    // The work. It sends the start notification through the worker, does the work, records
    // any failure and sends the end notification, exactly once each, on every path.
    virtual void execute() {}
    // Asks the running work to stop; must not block.
    virtual void cancel() {}

protected:
    // Send the start or end notification through the worker, when there is one.
    void sendStartNotify();
    void sendEndNotify();

private:
    FwlServerAccessWorker* const worker_ = nullptr;
    const std::optional<std::string> uniqueSoftwareName_;
    // execute() and cancel() record errors from different threads.
    mutable std::mutex errorMutex_;
    std::optional<FwlError> error_;
};

} // namespace navigator
