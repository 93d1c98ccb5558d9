/*
 * Asks a printer queue for its firmware version and passes the result to the planner. The request
 * runs in one pass: it resolves the queue to an address, picks the attribute for the model, sends
 * the query and cuts the version text out of the raw reply. A step that yields nothing leaves the
 * version unset, so those outcomes meet in a single error branch. Start and end notifications
 * enclose the work either way.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlIOAccessManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"

#include <cstdint>

namespace navigator {

namespace {

// Walks the text one character at a time: the lead byte gives the number of continuation bytes and
// the first bits of the code point. Empty text passes, so the caller tests for that separately.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut off by the end is
        // refused before the loop reads past it.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr std::uint32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
        // Here extra is 1 to 3, as ASCII has already continued. C0 80 decodes to 0, below the 0x80
        // minimum for two bytes, and is refused.
        if (code < kLowest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::optional<std::string>
FwlServerAccessRequestFirmwareVersion::firmwareVersionFromReply(const platform::Data& reply) {
    constexpr std::size_t kVersionStart = 6;
    std::string version;
    // A reply of six bytes or fewer never enters the loop and ends as an absent version.
    for (std::size_t i = kVersionStart; i < reply.size(); ++i) {
        const auto byte = reply[i];
        // The reply buffer is zero-filled beyond the reply, so a zero byte ends it too.
        if (byte == ';' || byte == 0)
            break;
        // A single space belongs to the version: "1.0 B  x" gives "1.0 B".
        if (byte == ' ' && i + 1 < reply.size() && reply[i + 1] == ' ')
            break;
        version.push_back(static_cast<char>(byte));
    }
    if (version.empty() || !isUtf8(version))
        return std::nullopt;
    return version;
}

void FwlServerAccessRequestFirmwareVersion::execute() {
    sendStartNotify();

    FwlIOAccessManager& io =
        ioAccessManager_ ? *ioAccessManager_ : FwlIOAccessManager::sharedManager();
    FwlFirmwareUpdateInfoManager& planner = firmwareUpdateInfoManager_
                                                ? *firmwareUpdateInfoManager_
                                                : FwlFirmwareUpdateInfoManager::sharedManager();
    const FwlSettingModeManager& settings =
        settingModeManager_ ? *settingModeManager_ : FwlSettingModeManager::sharedManager();

    std::optional<std::string> version;
    // An empty queue name is looked up as an absent one, not as a queue called "".
    const std::optional<std::string> queueName =
        string_QueueName.empty() ? std::nullopt : std::optional<std::string>(string_QueueName);
    if (const auto address = io.printerAddressWithQueueName(queueName)) {
        const auto attribute = io.searchInfoAttribute(
            string_MDL.empty() ? std::nullopt : std::optional<std::string>(string_MDL));
        const auto result = io.processPrinterDataWithPrinterAddress(
            address, attribute, {std::string(FwlIOAccessManager::kPrinterFirmwareVersionDataKey)});
        // The result is a variant; get_if gives null when it holds something other than printer
        // data, and the version stays unset.
        if (const auto* data = std::get_if<FwlIOAccessManager::PrinterData>(&result)) {
            if (const auto reply = data->find(FwlIOAccessManager::kPrinterFirmwareVersionDataKey);
                reply != data->end())
                version = firmwareVersionFromReply(reply->second);
        }
    }

    if (version) {
        planner.setFirmwareVersion(*version, string_QueueName);
        settings.writeLog("Firmware Version [%s] -> [%s]", string_QueueName.c_str(),
                          version->c_str());
    } else {
        const int code = FwlServerAccessErrorCode::kFirmwareVersionFailed;
        settings.writeLog("*** Error:Request Firmware Version [%s][%d]", string_QueueName.c_str(),
                          code);
        // The empty version replaces whatever the planner was given for this queue; without a
        // queue name there is no entry to mark.
        if (queueName)
            planner.setFirmwareVersion("", *queueName);
        setRequestError(FwlError(std::string(kErrorDomain), code));
    }

    sendEndNotify();
}

} // namespace navigator
