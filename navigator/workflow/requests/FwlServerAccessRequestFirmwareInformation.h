#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlFirmwareUpdateInfoManager;

// Fetches the firmware updaters' information list into the firmware planner. Without a list address
// (no language code) it ends without error and without data. Runs on the worker thread; cancel does
// nothing.
class FwlServerAccessRequestFirmwareInformation
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestFirmwareInformation> {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestFirmwareInformation";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestFirmwareInformationWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestFirmwareInformationDidEndNotification";

    // The planner is the shared one unless given.
    explicit FwlServerAccessRequestFirmwareInformation(
        FwlServerAccessWorker* worker = nullptr,
        FwlListRequestContext context = FwlListRequestContext::standard(),
        FwlFirmwareUpdateInfoManager* planner = nullptr)
        : FwlNamedServerAccessRequest(worker), context_(std::move(context)), planner_(planner) {}

    void execute() override;

private:
    const FwlListRequestContext context_;
    FwlFirmwareUpdateInfoManager* const planner_;
};

} // namespace navigator
