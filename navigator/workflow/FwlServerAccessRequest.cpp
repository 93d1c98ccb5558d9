/*
 * Holds the state common to all requests, guarding the first recorded error with a mutex and
 * passing notifications and main-thread tasks on to the worker when there is one.
 */
#include "navigator/workflow/FwlServerAccessRequest.h"

#include "navigator/workflow/FwlServerAccessWorker.h"

namespace navigator {

platform::Dictionary FwlServerAccessRequest::requestResult() const {
    platform::Dictionary result;
    if (uniqueSoftwareName_) {
        result.emplace(std::string(kUniqueSoftwareNameKey), *uniqueSoftwareName_);
    }
    if (const std::optional<FwlError> error = requestError()) {
        result.emplace(std::string(kErrorKey), error->toValue());
    }
    return result;
}

void FwlServerAccessRequest::setRequestError(const std::optional<FwlError>& error) {
    std::lock_guard lock(errorMutex_);
    // The first error wins: if a cancel is recorded and the aborted work then reports a failure,
    // the cancel remains.
    if (error && !error_) {
        error_ = error;
    }
}

std::optional<FwlError> FwlServerAccessRequest::requestError() const {
    std::lock_guard lock(errorMutex_);
    return error_;
}

std::optional<FwlError> FwlServerAccessRequest::forgetRequestErrorUnlessCode(int keptCode) {
    std::lock_guard lock(errorMutex_);
    // Test and reset share one lock. With keptCode 1, a recorded 8 is cleared and a recorded 1
    // stays.
    if (error_ && error_->code != keptCode) {
        error_.reset();
    }
    return error_;
}

bool FwlServerAccessRequest::runOnMainAndWait(const std::function<void()>& task) {
    if (!worker_) {
        task();
        return true;
    }
    return worker_->runOnMainAndWait(task);
}

void FwlServerAccessRequest::sendStartNotify() {
    if (worker_) {
        worker_->sendStartNotify(*this);
    }
}

void FwlServerAccessRequest::sendEndNotify() {
    if (worker_) {
        worker_->sendEndNotify(*this);
    }
}

} // namespace navigator
