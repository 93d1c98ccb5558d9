#pragma once

#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"

#include <optional>
#include <string>
#include <string_view>

// Opens the installer of a new version of the navigator itself. It shares the install
// request's notification names and error domain.
class FwlServerAccessRequestInstallOwnSoftware : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        FwlServerAccessRequestInstallSoftware::kErrorDomain;
    static constexpr std::string_view kStartNotificationName =
        FwlServerAccessRequestInstallSoftware::kStartNotificationName;
    static constexpr std::string_view kEndNotificationName =
        FwlServerAccessRequestInstallSoftware::kEndNotificationName;

    using FwlServerAccessRequest::FwlServerAccessRequest;

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;
};
