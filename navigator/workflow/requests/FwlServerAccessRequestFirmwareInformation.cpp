#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <atomic>

namespace navigator {

void FwlServerAccessRequestFirmwareInformation::execute() {
    sendStartNotify();
    int errorCode = 0;
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting()) {
        errorCode = FwlServerAccessErrorCode::kNoConnection;
    } else if (const auto address = FwlListRequestSupport::listAddress(
                   context_.settings ? context_.settings->firmwareInformationURLPath()
                                     : std::string(),
                   context_.languageCode ? context_.languageCode() : std::nullopt)) {
        const std::atomic<bool> notCancelled{false};
        const auto fetched = FwlListRequestSupport::fetch(context_, address, notCancelled, true);
        errorCode = fetched.errorCode;
        if (fetched.body) {
            const auto map = FwlUpdateListParsers::parseFirmwareInformationList(*fetched.body);
            if (map) {
                FwlFirmwareUpdateInfoManager& planner =
                    planner_ ? *planner_ : FwlFirmwareUpdateInfoManager::sharedManager();
                planner.addFirmwareUpdaterInfoList(*map);
                if (context_.settings)
                    context_.settings->writeInfoToFile(*map, "FirmwareInfoMap.plist");
            } else {
                errorCode = FwlServerAccessErrorCode::kBadResponse;
            }
        }
    }
    // Without an address the request ends without error and without data.
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: Firmware Information [%d]", errorCode);
        setRequestError(FwlError(std::string(kErrorDomain), errorCode));
    }
    sendEndNotify();
}

} // namespace navigator
