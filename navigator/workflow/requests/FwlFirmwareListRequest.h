#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"
#include "platform/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlFirmwareUpdateInfoManager;
class FwlSettingModeManager;

// What sets one of the firmware planner's lists apart from the other.
struct FwlFirmwareList {
    std::string_view errorDomain;
    // The setting that holds the list's base address.
    std::string (FwlSettingModeManager::*baseAddress)() const = nullptr;
    std::optional<platform::Dictionary> (*parse)(std::string_view body) = nullptr;
    void (*handOn)(FwlFirmwareUpdateInfoManager& planner,
                   const platform::Dictionary& map) = nullptr;
    // The file the list is dumped to, and its name in the log's error line.
    std::string_view dumpName;
    const char* logName = "";
};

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
