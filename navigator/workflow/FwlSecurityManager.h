#pragma once

#include "navigator/workflow/FwlPrivilegedHelperClient.h"
#include "navigator/workflow/FwlPrivilegedHelperLauncher.h"
#include "navigator/workflow/FwlPrivilegedProtocol.h"
#include "platform/SystemLayout.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

class FwlSecurityManager;

// The shared administrator authorisation: the privileged helper, started when a step first
// asks for the rights and kept until the authorisation is released. Used only while the
// security manager's lock is held (between authorization and unusedAuthorization).
class FwlAuthorization {
public:
    // Makes sure the helper runs, starting it (and so asking the user) when it does not:
    // 0 granted, kStatusCanceled, kStatusDenied or kStatusInteractionNotAllowed.
    int copyRights();
    // Runs one allowed tool (by its absolute path) with administrator rights and reads its
    // output to the end. The status is 0 when the tool succeeded, its exit status when it
    // failed, kStatusToolExecuteFailure when the helper refused it or is not running.
    FwlPrivilegedProtocol::Answer executeWithPrivileges(const std::string& tool,
                                                        const std::vector<std::string>& arguments);

private:
    friend class FwlSecurityManager;
    explicit FwlAuthorization(std::unique_ptr<FwlPrivilegedHelperLauncher> launcher)
        : launcher_(std::move(launcher)) {}

    std::unique_ptr<FwlPrivilegedHelperLauncher> launcher_;
    FwlPrivilegedHelperClient helper_;
    std::size_t* startCount_ = nullptr;
};

// Holds the one administrator authorisation that all privileged install steps share, so that
// the user is asked at most once per authorisation. A step holds the manager's lock from
// authorization() to unusedAuthorization(); the lock is not recursive.
class FwlSecurityManager {
public:
    // The answers of the authorisation.
    static constexpr int kStatusSuccess = 0;
    static constexpr int kStatusDenied = -60005;
    static constexpr int kStatusCanceled = -60006;
    static constexpr int kStatusInteractionNotAllowed = -60007;
    static constexpr int kStatusToolExecuteFailure = -60031;

    static constexpr const char* kHelperName = "fetchwell-privileged";

    // The process-wide manager, created on first use and kept to the end of the process. It
    // finds the helper beside the navigator's program and the root through SUITE_ROOT.
    static FwlSecurityManager& sharedManager();

    FwlSecurityManager();
    ~FwlSecurityManager();
    FwlSecurityManager(const FwlSecurityManager&) = delete;
    FwlSecurityManager& operator=(const FwlSecurityManager&) = delete;

    // Where the helper is and which system root it serves; for the real system ("/") it is
    // started through pkexec, for any other root (a tree of the user's own) directly. Set
    // before the first authorisation.
    void setHelperPath(std::filesystem::path helper);
    void setLayout(platform::SystemLayout layout);
    // Replaces how the helper is started (tests); null restores the choice above.
    void setLauncherForTesting(std::function<std::unique_ptr<FwlPrivilegedHelperLauncher>()> make);

    // Takes the lock; creates the authorisation when there is none (without asking anybody)
    // and answers it with the lock still held; null when no helper program can be found.
    FwlAuthorization* authorization();
    // Releases the lock taken by authorization().
    void unusedAuthorization();
    // Ends the helper and forgets the authorisation, so that the next step asks anew.
    void releaseAuthorization();

    // How many times the helper has been started (each start asks the user once).
    std::size_t helperStartCount() const;

    static std::string describeStatus(int status);

private:
    std::unique_ptr<FwlPrivilegedHelperLauncher> SM_MakeLauncher() const;

    mutable std::mutex lock_Control;
    std::unique_ptr<FwlAuthorization> authorizationRef_Shared;
    std::filesystem::path helperPath_;
    platform::SystemLayout layout_;
    std::function<std::unique_ptr<FwlPrivilegedHelperLauncher>()> makeLauncher_;
    std::size_t startCount_ = 0;
};

// Holds the authorisation for one privileged step and gives it back on every path.
class FwlAuthorizationScope {
public:
    explicit FwlAuthorizationScope(FwlSecurityManager& manager)
        : manager_(manager), authorization_(manager.authorization()) {}
    ~FwlAuthorizationScope() { manager_.unusedAuthorization(); }
    FwlAuthorizationScope(const FwlAuthorizationScope&) = delete;
    FwlAuthorizationScope& operator=(const FwlAuthorizationScope&) = delete;

    FwlAuthorization* get() const { return authorization_; }

private:
    FwlSecurityManager& manager_;
    FwlAuthorization* authorization_;
};

} // namespace navigator
