/*
 * Declares the request for the firmware information list as a thin layer over the shared list
 * request. The class adds only its error domain, its notification names and a constructor;
 * fetching, parsing and handing on are driven by the base classes from the values that constructor
 * supplies.
 */
#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlFirmwareListRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <string_view>

namespace navigator {

// A forward declaration is enough, since the planner is only passed by pointer here.
class FwlFirmwareUpdateInfoManager;

// Fetches the firmware updaters' information list into the firmware planner.
class FwlServerAccessRequestFirmwareInformation
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestFirmwareInformation,
                                         FwlFirmwareListRequest> {
public:
    // The constructor also hands this domain to the base among the list settings.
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
        FwlFirmwareUpdateInfoManager* planner = nullptr);
};

} // namespace navigator
