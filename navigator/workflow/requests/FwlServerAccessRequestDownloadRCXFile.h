#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Downloads one printer model's RCX file for the firmware planner.
class FwlServerAccessRequestDownloadRCXFile : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestDownloadRCXFile";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestDownloadRCXFileWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestDownloadRCXFileDidEndNotification";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    // The printer model key.
    void setModelName(std::string modelName) { string_modelName = std::move(modelName); }
    const std::string& modelName() const { return string_modelName; }

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;

private:
    // Set on the main thread before the request is queued.
    std::string string_modelName;
};
