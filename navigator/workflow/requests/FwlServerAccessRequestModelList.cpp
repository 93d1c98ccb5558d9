#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

namespace navigator {

void FwlServerAccessRequestModelList::execute() {
    sendStartNotify();
    const int errorCode = FwlListRequestSupport::fetchCatalogueList(
        context_, context_.settings ? context_.settings->modelListURLPath() : std::string(),
        cancelled_, FwlUpdateListParsers::parseModelList,
        [](FwlSoftwareInfoManager& catalogue, const platform::Dictionary& map) {
            catalogue.setSoftwareNameListWithModelList(map);
        },
        "ModelList.plist");
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: Model List [%d]", errorCode);
        setRequestError(FwlError(std::string(kErrorDomain), errorCode));
    }
    sendEndNotify();
}

void FwlServerAccessRequestModelList::cancel() {
    cancelled_ = true;
    if (context_.catalogue)
        context_.catalogue->removeAllSoftwareInformation();
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}

} // namespace navigator
