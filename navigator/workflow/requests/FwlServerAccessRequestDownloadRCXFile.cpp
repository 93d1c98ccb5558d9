#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"

void FwlServerAccessRequestDownloadRCXFile::execute() {
    sendStartNotify();
    // The work itself is not built yet.
    sendEndNotify();
}
