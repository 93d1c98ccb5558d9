#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Fetches one package's information file and adds it to the software catalogue.
class FwlServerAccessRequestSoftwareInformation : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestSoftwareInformation";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestSoftwareInformationWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestSoftwareInformationDidFinished";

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
