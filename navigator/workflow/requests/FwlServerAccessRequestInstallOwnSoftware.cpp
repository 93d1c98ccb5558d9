#include "navigator/workflow/requests/FwlServerAccessRequestInstallOwnSoftware.h"

void FwlServerAccessRequestInstallOwnSoftware::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
