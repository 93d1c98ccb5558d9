#include "navigator/workflow/requests/FwlServerAccessRequestLaunchApplication.h"

void FwlServerAccessRequestLaunchApplication::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
