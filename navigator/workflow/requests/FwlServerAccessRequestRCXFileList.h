#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Fetches the list of RCX files per printer model for the firmware planner.
class FwlServerAccessRequestRCXFileList : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.FwlServerAccessRequestRCXFileList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestRCXFileListWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestRCXFileListDidEndNotification";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;
};
