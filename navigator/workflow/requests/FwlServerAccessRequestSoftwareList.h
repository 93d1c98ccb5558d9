#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Fetches the update server's software list into the software catalogue.
class FwlServerAccessRequestSoftwareList
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestSoftwareList> {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessRequestSoftwareList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestSoftwareListWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestSoftwareListDidFinished";

    explicit FwlServerAccessRequestSoftwareList(
        FwlServerAccessWorker* worker = nullptr,
        FwlListRequestContext context = FwlListRequestContext::standard())
        : FwlNamedServerAccessRequest(worker), context_(std::move(context)) {}

    // Runs on the worker thread.
    void execute() override;
    // Stops the transfer, empties the catalogue and records error 1 of the domain.
    void cancel() override;

private:
    const FwlListRequestContext context_;
    // Set by cancel on the main thread; stops the transfer and keeps the result out of the
    // catalogue.
    std::atomic<bool> cancelled_{false};
};

} // namespace navigator
