/*
 * Keeps the resource counts of one page load and words them as a status text.
 */
#include "client/document/PageLoadStatus.h"

#include <cstdio>

namespace client {

void PageLoadStatus::restart() {
    mRequested = 0;
    mFailed = 0;
    mCompleted = 0;
}

std::string PageLoadStatus::describeResources() const {
    char buffer[128];
    // Ten requested, two failed and five completed read as five of eight.
    if (mFailed > 0) {
        std::snprintf(buffer, sizeof buffer, "Loaded %d of %d, %d resource errors", mCompleted,
                      mRequested - mFailed, mFailed);
    } else {
        std::snprintf(buffer, sizeof buffer, "Loaded %d of %d", mCompleted, mRequested);
    }
    return buffer;
}

} // namespace client
