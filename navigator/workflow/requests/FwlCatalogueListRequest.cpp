/*
 * Runs a catalogue fetch described by a list description, which supplies the address getter,
 * parser, receiver and names for logs and errors. Start and end notices enclose the work, and a
 * failure is logged and recorded before the end notice.
 */
#include "navigator/workflow/requests/FwlCatalogueListRequest.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"

namespace navigator {

void FwlCatalogueListRequest::execute() {
    sendStartNotify();
    const int errorCode = FwlListRequestSupport::fetchCatalogueList(
        context_, context_.settings ? (context_.settings->*list_.baseAddress)() : std::string(),
        cancelled_, list_.parse, list_.handOn, list_.dumpName);
    if (errorCode != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: %s [%d]", list_.logName, errorCode);
        setRequestError(FwlError(std::string(list_.errorDomain), errorCode));
    }
    sendEndNotify();
}

void FwlCatalogueListRequest::cancel() {
    // The flag is set first; emptying the catalogue first would leave a running fetch free to
    // refill it in between.
    cancelled_ = true;
    if (context_.catalogue)
        context_.catalogue->removeAllSoftwareInformation();
    setRequestError(FwlError(std::string(list_.errorDomain), FwlServerAccessErrorCode::kCancelled));
}

} // namespace navigator
