#pragma once

#include "navigator/workflow/FwlPrivilegedHelperLauncher.h"
#include "navigator/workflow/FwlPrivilegedProtocol.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace navigator {

// The navigator's end of the privileged helper: starts it, hands it one request at a time and
// ends it. Not thread-safe; the security manager's lock serialises its use.
class FwlPrivilegedHelperClient {
public:
    FwlPrivilegedHelperClient() = default;
    ~FwlPrivilegedHelperClient();
    FwlPrivilegedHelperClient(const FwlPrivilegedHelperClient&) = delete;
    FwlPrivilegedHelperClient& operator=(const FwlPrivilegedHelperClient&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // Starts the helper and waits for its greeting: 0 once it runs, else the launcher's
    // status for the way the start ended.
    int start(const FwlPrivilegedHelperLauncher& launcher);
    // Runs one request; a helper that has gone answers kStatusToolExecuteFailure (and is
    // forgotten, so that the next authorisation starts a new one).
    FwlPrivilegedProtocol::Answer run(const std::vector<std::string>& argv);
    // Ends the helper (it ends when its input closes) and waits for it.
    void stop();

private:
    pid_t pid_ = -1;
    int toHelper_ = -1;
    int fromHelper_ = -1;
};

} // namespace navigator
