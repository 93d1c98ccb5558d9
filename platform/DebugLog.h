#pragma once

#include "platform/Log.h"
#include "platform/LogFormat.h"

namespace platform {

// The trace level of the client and the launcher: the user default "HV_LOG_LEVEL" read once
// (absent reads as 0) and kept for the rest of the process.
int debugLogLevel();
// Forgets the cached level so that the next call reads it again (tests only).
void resetDebugLogLevelForTesting();

} // namespace platform

// The client's and the launcher's trace log: the line is formatted and written through the
// process log only when the level is exactly 1. Answers the cached level.
template <typename... Args>
int DebugLog(std::string_view format, const Args&... args) {
    const int level = platform::debugLogLevel();
    if (level == 1) {
        platform::Log::write(platform::formatLog(format, args...));
    }
    return level;
}
