#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"

void FwlServerAccessRequestFirmwareInformation::execute() {
    sendStartNotify();
    int errorCode = 0;
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting()) {
        errorCode = FwlServerAccessErrorCode::kNoConnection;
    } else if (const auto address = FwlFirmwareListSupport::listAddress(
                   context_.settings ? context_.settings->firmwareInformationURLPath()
                                     : std::string(),
                   context_.languageCode ? context_.languageCode() : std::nullopt)) {
        if (context_.settings)
            context_.settings->writeLog("--- Access:[%s]", address->c_str());
        const auto fetched = FwlFirmwareListSupport::get(*address, context_.bodyLimit);
        if (fetched.outcome == FwlFirmwareListSupport::Outcome::kTransferError) {
            errorCode = FwlServerAccessErrorCode::kNoConnection;
        } else if (fetched.outcome == FwlFirmwareListSupport::Outcome::kTooLarge) {
            errorCode = FwlServerAccessErrorCode::kBadResponse;
        } else {
            const auto map = FwlFirmwareListSupport::parseFirmwareInformationList(fetched.body);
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
