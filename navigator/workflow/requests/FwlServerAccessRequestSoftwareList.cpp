#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"

void FwlServerAccessRequestSoftwareList::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}

void FwlServerAccessRequestSoftwareList::cancel() {
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
