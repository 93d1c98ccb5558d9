#pragma once

#include "platform/Value.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class FwlSettingModeManager;

// What the firmware requests (RCX file list, firmware information, RCX download) read from the
// rest of the navigator. The standard context is the running program's; tests build their own.
struct FwlFirmwareRequestContext {
    // Addresses, log lines and dumps; none: the default addresses, nothing logged.
    const FwlSettingModeManager* settings = nullptr;
    std::function<bool()> isNetworkConnecting;
    // The information service's language code; absent without the service.
    std::function<std::optional<std::string>()> languageCode;
    // Bound of a body; a longer one is not used.
    std::size_t bodyLimit = 16 * 1024 * 1024;

    static FwlFirmwareRequestContext standard();
};

// Fetching and parsing for the firmware requests.
namespace FwlFirmwareListSupport {

enum class Outcome { kBody, kTransferError, kTooLarge };
struct Fetched {
    Outcome outcome = Outcome::kTransferError;
    std::string body;
};

// Whether the text is an absolute http or https address that can be fetched as it stands.
bool isFetchableURL(std::string_view url);
// HTTP GET on the calling thread through libcurl: no cache, redirects within http and https,
// a time-out when nothing arrives for 60 seconds. The HTTP status is not looked at.
Fetched get(const std::string& url, std::size_t bodyLimit);

// The list address: the base followed by the language code, spaces made "%20"; absent without
// a language code or when that is no address to fetch.
std::optional<std::string> listAddress(const std::string& base,
                                       const std::optional<std::string>& languageCode);

// RCX file list: model key -> {"modelName", "version", "RCXFileURL", "RCXFileSize",
// "FirmwareUpdaterName"}; chunks lacking one are dropped, a later chunk of a model replaces an
// earlier one. Absent when the body is not UTF-8 text or gives no entry.
std::optional<platform::Dictionary> parseRCXFileList(std::string_view body);
// A version without a last part of "FY" and two more characters ("01.2.FY25" gives "01.2").
std::string convertFirmwareVersion(std::string_view version);
// Firmware information list: updater name -> {"modelName", "downloadURL", "size" (mebibytes),
// "informationURL", "informationSize"}, an updater's ordinary and information chunks merged.
// Absent when the body is not UTF-8 text or gives no entry.
std::optional<platform::Dictionary> parseFirmwareInformationList(std::string_view body);
// A byte count as sent, in mebibytes with one decimal, computed in single precision.
std::string sizeInMebibytes(std::string_view byteCount);

} // namespace FwlFirmwareListSupport
