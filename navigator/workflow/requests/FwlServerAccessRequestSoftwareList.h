#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Fetches the update server's software list into the software catalogue.
class FwlServerAccessRequestSoftwareList : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessRequestSoftwareList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestSoftwareListWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestSoftwareListDidFinished";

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
