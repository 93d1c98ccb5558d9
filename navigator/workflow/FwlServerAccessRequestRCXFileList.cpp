#include "navigator/workflow/FwlServerAccessRequestRCXFileList.h"

void FwlServerAccessRequestRCXFileList::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
