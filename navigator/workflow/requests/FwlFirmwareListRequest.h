#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <utility>

namespace navigator {

class FwlFirmwareUpdateInfoManager;

using FwlFirmwareList = FwlListDescription<FwlFirmwareUpdateInfoManager>;

// The base of the requests that fetch a list into the firmware planner: the RCX file list and
// the firmware information list. Without a list address (no language code) the request ends
// without error and without data. Runs on the worker thread; cancel does nothing.
class FwlFirmwareListRequest : public FwlServerAccessRequest {
public:
    void execute() override;

protected:
    // The planner is the shared one unless given.
    FwlFirmwareListRequest(FwlServerAccessWorker* worker, FwlListRequestContext context,
                           FwlFirmwareUpdateInfoManager* planner, const FwlFirmwareList& list)
        : FwlServerAccessRequest(worker), context_(std::move(context)), planner_(planner),
          list_(list) {}

private:
    const FwlListRequestContext context_;
    FwlFirmwareUpdateInfoManager* const planner_;
    const FwlFirmwareList list_;
};

} // namespace navigator
