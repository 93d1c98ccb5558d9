#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Asks one printer queue for its firmware version.
class FwlServerAccessRequestFirmwareVersion : public FwlServerAccessRequest {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestFirmwareVersion";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestFirmwareVersionWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequesttFirmwareVersioDidEndNotification";

    using FwlServerAccessRequest::FwlServerAccessRequest;

    void setQueueName(std::string queueName) { string_QueueName = std::move(queueName); }
    const std::string& queueName() const { return string_QueueName; }
    // The printer's model name.
    void setMDL(std::string mdl) { string_MDL = std::move(mdl); }
    const std::string& mdl() const { return string_MDL; }

    std::optional<std::string> startNotificationName() const override {
        return std::string(kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(kEndNotificationName);
    }

    void execute() override;

private:
    // Set on the main thread before the request is queued.
    std::string string_QueueName;
    std::string string_MDL;
};
