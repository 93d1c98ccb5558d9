#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"

std::optional<platform::Dictionary> FwlServerAccessRequestDownloadSoftware::requestInfo() const {
    return platform::Dictionary{
        {std::string(kUniqueSoftwareNameKey), requestUniqueSoftwareName().value_or("")}};
}

void FwlServerAccessRequestDownloadSoftware::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}

void FwlServerAccessRequestDownloadSoftware::cancel() {
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}
