/*
 * Checks that pkexec can be executed and turns its exit status and error text into the security
 * manager's status values. The client asks for the program first, and asks for an early-exit
 * status only when the process it started gave no valid greeting.
 */
#include "navigator/workflow/FwlPkexecHelperLauncher.h"

#include "navigator/workflow/FwlSecurityManager.h"

#include <unistd.h>

namespace navigator {

FwlPkexecHelperLauncher::FwlPkexecHelperLauncher(std::filesystem::path helper,
                                                 std::optional<std::filesystem::path> pkexec)
    : helper_(std::move(helper)), pkexec_(pkexec.value_or(kPkexec)) {}

std::filesystem::path FwlPkexecHelperLauncher::program() const {
    // The check is made on each call; an empty path stops the client before it creates a pipe.
    return ::access(pkexec_.c_str(), X_OK) == 0 ? pkexec_ : std::filesystem::path();
}

int FwlPkexecHelperLauncher::statusForEarlyExit(int exitStatus,
                                                const std::string& errorOutput) const {
    if (exitStatus == 126) {
        return FwlSecurityManager::kStatusCanceled;
    }
    if (exitStatus == 127) {
        // pkexec says so when there is nobody to ask: no polkit agent, or no session.
        const bool nobodyToAsk = errorOutput.find("authentication agent") != std::string::npos ||
                                 errorOutput.find("session") != std::string::npos;
        return nobodyToAsk ? FwlSecurityManager::kStatusInteractionNotAllowed
                           : FwlSecurityManager::kStatusDenied;
    }
    // Every other ending comes here, including -1 for a signal and 0 for an exit without a
    // greeting.
    return FwlSecurityManager::kStatusInteractionNotAllowed;
}

} // namespace navigator
