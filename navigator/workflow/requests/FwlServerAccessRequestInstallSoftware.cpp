#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"

void FwlServerAccessRequestInstallSoftware::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}

void FwlServerAccessRequestInstallSoftware::cancel() {
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
