#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Installs one downloaded package.
class FwlServerAccessRequestInstallSoftware : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestInstallSoftware";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestInstallSoftwareWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestInstallSoftwareDidFinished";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;
    // Records error 1 of the domain.
    void cancel() override;
};
