#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Opens an application and waits until it quits.
class FwlServerAccessRequestLaunchApplication : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.SAR_ErrorLaunchApplicationDomainName";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestLaunchApplicationWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestLaunchApplicationDidEndNotification";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    void setApplicationPath(std::string applicationPath) {
        string_ApplicationPath = std::move(applicationPath);
    }
    const std::string& applicationPath() const { return string_ApplicationPath; }

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;

private:
    // Set on the main thread before the request is queued.
    std::string string_ApplicationPath;
};
