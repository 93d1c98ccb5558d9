/*
 * Keeps the request running for as long as the launched application does, by matching workspace
 * notices against it. execute records the result of SARLA_LaunchApplication between the start and
 * end notices. The bundle's identifier is read before the watch begins, because
 * SARLA_IsTargetApplication chooses what to compare by whether one is set.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestLaunchApplication.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/requests/FwlApplicationWatch.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"

#include <filesystem>

namespace navigator {

namespace {

// A missing key or a value that is not a string is simply no match.
bool hasText(const platform::Dictionary& info, std::string_view key, const std::string& text) {
    const auto found = info.find(std::string(key));
    return found != info.end() && found->second.isString() && *found->second.asString() == text;
}

} // namespace

void FwlServerAccessRequestLaunchApplication::execute() {
    sendStartNotify();
    settleInstallServices();
    setRequestError(SARLA_LaunchApplication());
    sendEndNotify();
}

// There is no fallback: once an identifier is set, a notice without it does not match even if its
// path does.
bool FwlServerAccessRequestLaunchApplication::SARLA_IsTargetApplication(
    const platform::Dictionary& userInfo) const {
    if (string_ApplicationIdentifier) {
        return hasText(userInfo, platform::Workspace::kApplicationBundleIdentifierKey,
                       *string_ApplicationIdentifier);
    }
    return hasText(userInfo, platform::Workspace::kApplicationPathKey, string_ApplicationPath);
}

std::optional<FwlError> FwlServerAccessRequestLaunchApplication::SARLA_LaunchApplication() {
    const FwlError notOpened(std::string(kErrorDomain),
                             FwlServerAccessErrorCode::kApplicationNotOpened);
    platform::Workspace* workspace = services_.workspace;
    platform::NotificationCenter* center = services_.notificationCenter;
    if (!workspace || !center || string_ApplicationPath.empty()) {
        return notOpened;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(string_ApplicationPath, ec)) {
        const platform::Bundle bundle(string_ApplicationPath);
        const auto identifier = bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
        // A bundle without a usable identifier leaves one set earlier in place.
        if (identifier && identifier->isString()) {
            setApplicationIdentifier(*identifier->asString());
        }
    }
    FwlApplicationWatch watch(*center, [this](const platform::Dictionary& info) {
        return SARLA_IsTargetApplication(info);
    });
    // Raised before opening, so that an application that quits at once can still clear it.
    watch.setLaunching(true);
    if (!workspace->openWatched(string_ApplicationPath)) {
        // Nothing was opened, so no notice would ever lower the flag.
        watch.setLaunching(false);
        return notOpened;
    }
    watch.waitWhileLaunching();
    return std::nullopt;
}

} // namespace navigator
