#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlFirmwareListRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <string_view>

namespace navigator {

class FwlFirmwareUpdateInfoManager;

// Fetches the list of RCX files per printer model into the firmware planner.
class FwlServerAccessRequestRCXFileList
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestRCXFileList,
                                         FwlFirmwareListRequest> {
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
        FwlFirmwareUpdateInfoManager* planner = nullptr);
};

} // namespace navigator
