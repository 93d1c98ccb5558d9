#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Fetches one package's information file and adds it to the software catalogue.
class FwlServerAccessRequestSoftwareInformation
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestSoftwareInformation> {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestSoftwareInformation";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestSoftwareInformationWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestSoftwareInformationDidFinished";

    explicit FwlServerAccessRequestSoftwareInformation(
        FwlServerAccessWorker* worker = nullptr,
        std::optional<std::string> uniqueSoftwareName = std::nullopt,
        FwlListRequestContext context = FwlListRequestContext::standard())
        : FwlNamedServerAccessRequest(worker, std::move(uniqueSoftwareName)),
          context_(std::move(context)) {}

    // Runs on the worker thread.
    void execute() override;
    // Stops the transfer, removes the package from the catalogue and records error 1.
    void cancel() override;

private:
    const FwlListRequestContext context_;
    // Set by cancel on the main thread; stops the transfer and keeps the result out of the
    // catalogue.
    std::atomic<bool> cancelled_{false};
};

} // namespace navigator
