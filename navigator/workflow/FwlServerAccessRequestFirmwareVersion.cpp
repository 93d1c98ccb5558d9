#include "navigator/workflow/FwlServerAccessRequestFirmwareVersion.h"

void FwlServerAccessRequestFirmwareVersion::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
