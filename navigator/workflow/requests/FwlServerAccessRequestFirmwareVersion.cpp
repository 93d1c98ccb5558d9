#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"

void FwlServerAccessRequestFirmwareVersion::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
