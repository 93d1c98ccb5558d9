#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

void FwlServerAccessRequestSoftwareList::execute() {
    sendStartNotify();
    int errorCode = 0;
    if (cancelled_) {
        errorCode = FwlServerAccessErrorCode::kCancelled;
    } else {
        const auto address = FwlListRequestSupport::listAddress(
            context_.settings ? context_.settings->softwareListURLPath() : std::string(),
            context_.languageCode ? context_.languageCode() : std::nullopt);
        const auto fetched = FwlListRequestSupport::fetch(context_, address, cancelled_, true);
        errorCode = fetched.errorCode;
        if (fetched.body) {
            if (const auto map = FwlUpdateListParsers::parseSoftwareList(*fetched.body)) {
                if (cancelled_) {
                    errorCode = FwlServerAccessErrorCode::kCancelled;
                } else if (context_.catalogue) {
                    context_.catalogue->setSoftwareInfoMap(*map);
                    // A cancel that came while the map went in empties the catalogue again.
                    if (cancelled_)
                        context_.catalogue->removeAllSoftwareInformation();
                }
                if (context_.settings)
                    context_.settings->writeInfoToFile(*map, "SoftwareMap.plist");
            } else {
                errorCode = FwlServerAccessErrorCode::kBadResponse;
            }
        }
    }
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: Software List [%d]", errorCode);
        setRequestError(FwlError(std::string(kErrorDomain), errorCode));
    }
    sendEndNotify();
}

void FwlServerAccessRequestSoftwareList::cancel() {
    cancelled_ = true;
    if (context_.catalogue)
        context_.catalogue->removeAllSoftwareInformation();
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
