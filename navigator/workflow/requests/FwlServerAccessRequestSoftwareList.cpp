#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

namespace navigator {

void FwlServerAccessRequestSoftwareList::execute() {
    sendStartNotify();
    const int errorCode = FwlListRequestSupport::fetchCatalogueList(
        context_, context_.settings ? context_.settings->softwareListURLPath() : std::string(),
        cancelled_, FwlUpdateListParsers::parseSoftwareList,
        [](FwlSoftwareInfoManager& catalogue, const platform::Dictionary& map) {
            catalogue.setSoftwareInfoMap(map);
        },
        "SoftwareMap.plist");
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

} // namespace navigator
