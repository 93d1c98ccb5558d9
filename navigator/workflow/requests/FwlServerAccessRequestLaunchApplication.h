#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlInstallServices.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace navigator {

// Opens an application and waits until it quits.
class FwlServerAccessRequestLaunchApplication
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestLaunchApplication>,
      public FwlInstallServicesHolder {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.SAR_ErrorLaunchApplicationDomainName";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestLaunchApplicationWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestLaunchApplicationDidEndNotification";

    using FwlNamedServerAccessRequest::FwlNamedServerAccessRequest;
    FwlServerAccessRequestLaunchApplication(FwlServerAccessWorker* worker,
                                            std::string applicationPath)
        : FwlNamedServerAccessRequest(worker), string_ApplicationPath(std::move(applicationPath)) {}

    void setApplicationPath(std::string applicationPath) {
        string_ApplicationPath = std::move(applicationPath);
    }
    const std::string& applicationPath() const { return string_ApplicationPath; }
    void setApplicationIdentifier(std::optional<std::string> identifier) {
        string_ApplicationIdentifier = std::move(identifier);
    }
    const std::optional<std::string>& applicationIdentifier() const {
        return string_ApplicationIdentifier;
    }

    void execute() override;

    // Whether a workspace notice is about the application: by its identifier when one is
    // known, else by its path.
    bool SARLA_IsTargetApplication(const platform::Dictionary& userInfo) const;

private:
    std::optional<FwlError> SARLA_LaunchApplication();

    // Set on the main thread before the request is queued; the identifier by execute before
    // the watch begins.
    std::string string_ApplicationPath;
    std::optional<std::string> string_ApplicationIdentifier;
};

} // namespace navigator
