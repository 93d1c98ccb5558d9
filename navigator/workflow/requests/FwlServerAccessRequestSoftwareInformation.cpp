#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"

void FwlServerAccessRequestSoftwareInformation::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}

void FwlServerAccessRequestSoftwareInformation::cancel() {
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
