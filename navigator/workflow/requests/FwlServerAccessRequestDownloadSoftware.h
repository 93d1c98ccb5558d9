#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>

// Downloads one package into its sub-folder of the download folder.
class FwlServerAccessRequestDownloadSoftware : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestDownloadSoftware";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestDownloadSoftwareWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestDownloadSoftwareDidFinished";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    // The unique software name (empty when the request has none).
    std::optional<platform::Dictionary> requestInfo() const override;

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
