#include "platform/DebugLog.h"

#include "platform/UserDefaults.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {
int gCachedLevel = -1;
} // namespace

int debugLogLevel() {
    if (gCachedLevel == -1) {
        const std::int64_t level = UserDefaults::standard().integerForKey("HV_LOG_LEVEL");
        // A stored -1 would mean "not read" to the cache; any level other than 1 logs nothing.
        gCachedLevel = (level == 1) ? 1
                                    : (level == -1 ? 0
                                                   : static_cast<int>(std::clamp<std::int64_t>(
                                                         level, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max())));
    }
    return gCachedLevel;
}

void resetDebugLogLevelForTesting() {
    gCachedLevel = -1;
}

} // namespace platform
