#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Fetches the firmware updaters' information list for the firmware planner.
class FwlServerAccessRequestFirmwareInformation : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestFirmwareInformation";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestFirmwareInformationWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestFirmwareInformationDidEndNotification";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;
};
