#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Fetches the update server's model list: the software offered for the connected models.
class FwlServerAccessRequestModelList : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessRequestModelList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestModelListWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestModelListDidFinished";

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
