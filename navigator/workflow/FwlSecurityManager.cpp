#include "navigator/workflow/FwlSecurityManager.h"

#include "navigator/workflow/FwlPkexecHelperLauncher.h"
#include "platform/Bundle.h"

#include <unistd.h>

namespace navigator {

int FwlAuthorization::copyRights() {
    if (helper_.isRunning()) {
        return FwlSecurityManager::kStatusSuccess;
    }
    // Counted before the start, so refused or failed attempts are included, but calls that find a
    // running helper are not.
    if (startCount_) {
        ++*startCount_;
    }
    return helper_.start(*launcher_);
}

FwlPrivilegedProtocol::Answer
FwlAuthorization::executeWithPrivileges(const std::string& tool,
                                        const std::vector<std::string>& arguments) {
    if (!helper_.isRunning()) {
        return {FwlSecurityManager::kStatusToolExecuteFailure, {}};
    }
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return helper_.run(argv);
}

FwlSecurityManager& FwlSecurityManager::sharedManager() {
    // The shared manager is never deleted, so its destructor does not run at exit and it stays
    // usable during static destruction.
    static FwlSecurityManager* manager = new FwlSecurityManager();
    return *manager;
}

FwlSecurityManager::FwlSecurityManager()
    : helperPath_(platform::Bundle::main().bundlePath() / "Contents" / "MacOS" / kHelperName) {}

FwlSecurityManager::~FwlSecurityManager() {
    releaseAuthorization();
}

void FwlSecurityManager::setHelperPath(std::filesystem::path helper) {
    std::lock_guard lock(lock_Control);
    helperPath_ = std::move(helper);
}

void FwlSecurityManager::setLayout(platform::SystemLayout layout) {
    std::lock_guard lock(lock_Control);
    layout_ = std::move(layout);
}

void FwlSecurityManager::setLauncherForTesting(
    std::function<std::unique_ptr<FwlPrivilegedHelperLauncher>()> make) {
    std::lock_guard lock(lock_Control);
    makeLauncher_ = std::move(make);
}

std::unique_ptr<FwlPrivilegedHelperLauncher> FwlSecurityManager::SM_MakeLauncher() const {
    // A launcher set for testing takes precedence and skips the check of the helper file.
    if (makeLauncher_) {
        return makeLauncher_();
    }
    if (::access(helperPath_.c_str(), X_OK) != 0) {
        return nullptr;
    }
    // A root other than "/" is a tree of the user's own: no administrator is needed there,
    // and the helper confines every path to it.
    if (layout_.root().lexically_normal() != "/") {
        return std::make_unique<FwlDirectHelperLauncher>(helperPath_, layout_.root());
    }
    return std::make_unique<FwlPkexecHelperLauncher>(helperPath_);
}

FwlAuthorization* FwlSecurityManager::authorization() {
    // The lock is still held on return, even when the result is null, so each call must be paired
    // with unusedAuthorization().
    lock_Control.lock();
    // The launcher is chosen only when the object is created. A new helper path, layout or test
    // launcher has no effect on an existing authorization until it is released.
    if (!authorizationRef_Shared) {
        if (auto launcher = SM_MakeLauncher()) {
            authorizationRef_Shared.reset(new FwlAuthorization(std::move(launcher)));
            // The counter belongs to the manager, so it carries on across released authorizations.
            authorizationRef_Shared->startCount_ = &startCount_;
        }
    }
    return authorizationRef_Shared.get();
}

void FwlSecurityManager::unusedAuthorization() {
    lock_Control.unlock();
}

void FwlSecurityManager::releaseAuthorization() {
    // Waits for a caller still using the authorization, so it is not destroyed under them.
    std::lock_guard lock(lock_Control);
    authorizationRef_Shared.reset();
}

std::size_t FwlSecurityManager::helperStartCount() const {
    std::lock_guard lock(lock_Control);
    return startCount_;
}

std::string FwlSecurityManager::describeStatus(int status) {
    switch (status) {
    case kStatusSuccess:
        return "granted";
    case kStatusDenied:
        return "not authorised";
    case kStatusCanceled:
        return "dismissed by the user";
    case kStatusInteractionNotAllowed:
        return "nobody could be asked";
    case kStatusToolExecuteFailure:
        return "the tool could not be run";
    // Other numbers are taken as the tool's own status and quoted in the text.
    default:
        return "the tool failed with status " + std::to_string(status);
    }
}

} // namespace navigator
