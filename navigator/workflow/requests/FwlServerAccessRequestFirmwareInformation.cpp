#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"

void FwlServerAccessRequestFirmwareInformation::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
