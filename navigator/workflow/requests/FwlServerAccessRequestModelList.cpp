#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"

void FwlServerAccessRequestModelList::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}

void FwlServerAccessRequestModelList::cancel() {
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
