/*
 * Fetches a list for the firmware planner in one pass: connection check, address, transfer, parse,
 * then hand-over to the planner and a dump of the parsed map. The list description supplies the
 * steps that differ between lists. A failure ends up in one error code, which is logged and
 * recorded before the end notice goes out.
 */
#include "navigator/workflow/requests/FwlFirmwareListRequest.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"

#include <atomic>

namespace navigator {

void FwlFirmwareListRequest::execute() {
    sendStartNotify();
    int errorCode = 0;
    // A context without a connection check is taken as connected.
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting()) {
        errorCode = FwlServerAccessErrorCode::kNoConnection;
    } else if (const auto address = FwlListRequestSupport::listAddress(
                   context_.settings ? (context_.settings->*list_.baseAddress)() : std::string(),
                   context_.languageCode ? context_.languageCode() : std::nullopt)) {
        // The fetch expects a cancel flag; this one stays false because these requests cannot be
        // cancelled.
        const std::atomic<bool> notCancelled{false};
        const auto fetched = FwlListRequestSupport::fetch(context_, address, notCancelled, true);
        errorCode = fetched.errorCode;
        if (fetched.body) {
            if (const auto map = list_.parse(*fetched.body)) {
                list_.handOn(planner_ ? *planner_ : FwlFirmwareUpdateInfoManager::sharedManager(),
                             *map);
                if (context_.settings)
                    context_.settings->writeInfoToFile(*map, list_.dumpName);
            } else {
                // A body that arrived but did not parse becomes an error here, and the planner
                // receives nothing.
                errorCode = FwlServerAccessErrorCode::kBadResponse;
            }
        }
    }
    // Without an address the request ends without error and without data.
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: %s [%d]", list_.logName, errorCode);
        setRequestError(FwlError(std::string(list_.errorDomain), errorCode));
    }
    sendEndNotify();
}

} // namespace navigator
