#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "platform/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace navigator {

class FwlFirmwareUpdateInfoManager;
class FwlIOAccessManager;
class FwlSettingModeManager;

// Asks one printer queue for its firmware version over the printer I/O channel and records
// the answer, or an empty version, for the firmware planner.
class FwlServerAccessRequestFirmwareVersion
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestFirmwareVersion> {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestFirmwareVersion";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestFirmwareVersionWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequesttFirmwareVersioDidEndNotification";

    using FwlNamedServerAccessRequest::FwlNamedServerAccessRequest;

    void setQueueName(std::string queueName) { string_QueueName = std::move(queueName); }
    const std::string& queueName() const { return string_QueueName; }
    // The printer's model name.
    void setMDL(std::string mdl) { string_MDL = std::move(mdl); }
    const std::string& mdl() const { return string_MDL; }

    // The managers the request works with; the shared ones unless set (tests set their own).
    void setIOAccessManager(FwlIOAccessManager* manager) { ioAccessManager_ = manager; }
    void setFirmwareUpdateInfoManager(FwlFirmwareUpdateInfoManager* manager) {
        firmwareUpdateInfoManager_ = manager;
    }
    void setSettingModeManager(const FwlSettingModeManager* manager) {
        settingModeManager_ = manager;
    }

    // The version text of a firmware-version reply: from byte 6 up to the first ";", the
    // first of two spaces, the first zero byte or the end; absent when that is empty or not
    // UTF-8.
    static std::optional<std::string> firmwareVersionFromReply(const platform::Data& reply);

    void execute() override;

private:
    // Set on the main thread before the request is queued.
    std::string string_QueueName;
    std::string string_MDL;
    FwlIOAccessManager* ioAccessManager_ = nullptr;
    FwlFirmwareUpdateInfoManager* firmwareUpdateInfoManager_ = nullptr;
    const FwlSettingModeManager* settingModeManager_ = nullptr;
};

} // namespace navigator
