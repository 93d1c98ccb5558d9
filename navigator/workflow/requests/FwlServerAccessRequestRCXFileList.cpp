#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <atomic>

namespace navigator {

void FwlServerAccessRequestRCXFileList::execute() {
    sendStartNotify();
    int errorCode = 0;
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting()) {
        errorCode = FwlServerAccessErrorCode::kNoConnection;
    } else if (const auto address = FwlListRequestSupport::listAddress(
                   context_.settings ? context_.settings->rcxFileListURLPath() : std::string(),
                   context_.languageCode ? context_.languageCode() : std::nullopt)) {
        const std::atomic<bool> notCancelled{false};
        const auto fetched = FwlListRequestSupport::fetch(context_, address, notCancelled, true);
        errorCode = fetched.errorCode;
        if (fetched.body) {
            const auto map =
                FwlUpdateListParsers::parseRCXFileList(*fetched.body, [](std::string_view name) {
                    return FwlFirmwareUpdateInfoManager::convertKeyModelName(name);
                });
            if (map) {
                FwlFirmwareUpdateInfoManager& planner =
                    planner_ ? *planner_ : FwlFirmwareUpdateInfoManager::sharedManager();
                planner.setRCXFileListModel(*map);
                if (context_.settings)
                    context_.settings->writeInfoToFile(*map, "RCXMap.plist");
            } else {
                errorCode = FwlServerAccessErrorCode::kBadResponse;
            }
        }
    }
    // Without an address the request ends without error and without data.
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: RCX File List [%d]", errorCode);
        setRequestError(FwlError(std::string(kErrorDomain), errorCode));
    }
    sendEndNotify();
}

} // namespace navigator
