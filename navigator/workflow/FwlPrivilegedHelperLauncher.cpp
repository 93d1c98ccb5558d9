#include "navigator/workflow/FwlPrivilegedHelperLauncher.h"

#include "navigator/workflow/FwlSecurityManager.h"

namespace navigator {

int FwlDirectHelperLauncher::statusForEarlyExit(int /*exitStatus*/,
                                                const std::string& /*errorOutput*/) const {
    // Nobody was asked; the helper could not run.
    return FwlSecurityManager::kStatusInteractionNotAllowed;
}

} // namespace navigator
