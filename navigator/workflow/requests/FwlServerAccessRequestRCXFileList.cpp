#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"

void FwlServerAccessRequestRCXFileList::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
