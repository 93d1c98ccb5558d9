#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlFirmwareUpdateInfoManager;

// Fetches the list of RCX files per printer model into the firmware planner. Without a list address
// (no language code) it ends without error and without data. Runs on the worker thread; cancel does
// nothing.
class FwlServerAccessRequestRCXFileList
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestRCXFileList> {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.FwlServerAccessRequestRCXFileList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestRCXFileListWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestRCXFileListDidEndNotification";

    // The planner is the shared one unless given.
    explicit FwlServerAccessRequestRCXFileList(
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
