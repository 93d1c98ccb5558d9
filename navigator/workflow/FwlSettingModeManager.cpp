/*
 * Resolves the navigator's four update-list addresses and its key folder, and writes diagnostics
 * while log mode is on. Construction settles the state: it checks the update server override, then
 * reads the settings dictionary and takes the log mode from it; the other methods only read that
 * state. An address lookup prefers a string from the settings, then a default built on the
 * override server or, without one, on the build's host. The log methods return at once unless log
 * mode is on.
 */
#include "navigator/workflow/FwlSettingModeManager.h"

#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace navigator {

#ifndef FETCHWELL_UPDATE_INFO_HOST
#error "FETCHWELL_UPDATE_INFO_HOST must name the update-information host"
#endif

namespace fs = std::filesystem;

namespace {

// The path already ends in "?", so a query is appended without a separator. Each query ends in
// "LG2=", so text appended to a finished address becomes that parameter's value.
constexpr std::string_view kListPath = "/dsc/du/01/DriverUpdateInfo?";
constexpr std::string_view kModelListQuery = "PR=INK&PR=AIO&PR=SC&CTI=60&LG2=";
constexpr std::string_view kSoftwareListQuery = "PR=SW&CTI=61&LG2=";
constexpr std::string_view kRCXFileListQuery = "PR=INK&PR=AIO&CTI=64&LG2=";
constexpr std::string_view kFirmwareInformationQuery = "PR=INK&PR=AIO&CTI=63&LG2=";

// Uses no manager state, so the static defaults can call it and a run-time server never shows up
// in them.
std::string defaultAddress(std::string_view query) {
    return std::string("http://") + FETCHWELL_UPDATE_INFO_HOST + std::string(kListPath) +
           std::string(query);
}

// Compares ASCII ranges so that the locale cannot widen the set. "/", "@" and "_" fall outside it,
// which is how a path or user name in the host part gets refused.
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// A variable that is set but empty gives an empty string, which the constructor treats like an
// unset one.
std::optional<std::string> environmentUpdateServer() {
    const char* value = std::getenv(FwlSettingModeManager::kUpdateServerEnvironmentVariable);
    if (!value)
        return std::nullopt;
    // Copied because the pointer from getenv may go stale once the environment changes.
    return std::string(value);
}

// The log folder's attributes: mode 0777, owner "owner", group "wheel" (ownership only where
// both accounts exist and the process may change it).
bool createLogFolder(const fs::path& folder) {
    const platform::Dictionary attributes{
        {std::string(NSFileManagerExtension::kFilePosixPermissions), 0777},
        {std::string(NSFileManagerExtension::kFileOwnerAccountName), "owner"},
        {std::string(NSFileManagerExtension::kFileGroupOwnerAccountName), "wheel"},
    };
    return NSFileManagerExtension::createDirectoryAtPath(
        folder, {{std::string(NSFileManagerExtension::kAttributesKey), attributes}});
}

} // namespace

FwlSettingModeManager::FwlSettingModeManager(platform::SystemLayout layout)
    : FwlSettingModeManager(std::move(layout), environmentUpdateServer()) {}

FwlSettingModeManager::FwlSettingModeManager(platform::SystemLayout layout,
                                             std::optional<std::string> updateServer)
    : layout_(std::move(layout)) {
    if (updateServer && !updateServer->empty()) {
        // Malformed text leaves updateServer_ empty, and an empty server is what sends
        // defaultAddressFor back to the build's host.
        if (auto server = updateServerFromText(*updateServer))
            updateServer_ = std::move(*server);
        else
            platform::Log::write(std::string(kUpdateServerEnvironmentVariable) + " ignored: \"" +
                                 *updateServer + "\" is not http://HOST[:PORT]");
    }
    // A file that yields no dictionary leaves modeInfo_ absent, so lookups give defaults and log
    // mode stays off.
    auto settings = platform::PropertyList::readFile(layout_.resolve(kSettingsFile));
    if (settings && settings->isDictionary())
        modeInfo_ = std::move(settings);
    // Decided once here, so the main and the worker thread read it without a lock.
    const platform::Value* logMode = modeInfo_ ? modeInfo_->find(kLogModeKey) : nullptr;
    logMode_ = logMode && logMode->boolValue();
}

FwlSettingModeManager& FwlSettingModeManager::sharedManager() {
    // Initialisation of a local static is thread-safe and happens once, so later changes to the
    // environment variable or the settings file have no effect on this manager.
    static FwlSettingModeManager manager{platform::SystemLayout()};
    return manager;
}

std::optional<std::string> FwlSettingModeManager::updateServerFromText(std::string_view text) {
    std::string_view rest = text;
    std::string_view scheme;
    for (std::string_view candidate : {"http://", "https://"}) {
        if (rest.starts_with(candidate)) {
            scheme = candidate;
            rest.remove_prefix(candidate.size());
            break;
        }
    }
    if (scheme.empty())
        return std::nullopt;
    if (rest.ends_with('/'))
        rest.remove_suffix(1);
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        // An IPv6 literal: hexadecimal digits, ':' and '.' in brackets.
        const std::size_t close = rest.find(']');
        // At least two characters must stand between the brackets: "[::]" has its "]" at index 3
        // and passes, "[:]" has it at index 2 and does not.
        if (close == std::string_view::npos || close < 3)
            return std::nullopt;
        for (char c : rest.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return std::nullopt;
        host = rest.substr(0, close + 1);
        // Only a port may follow the bracket: "[::1]:8080" leaves ":8080", while "[::1]x" is
        // refused.
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::nullopt;
        port = after.empty() ? after : after.substr(1);
        if (after.starts_with(':') && port.empty())
            return std::nullopt;
    } else {
        // The first colon splits host from port, so an IPv6 address without brackets fails: "::1"
        // has an empty host, and "fe80::1" has the port ":1".
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty())
                return std::nullopt;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter))
            return std::nullopt;
    }
    if (!port.empty()) {
        unsigned number = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // Comparing end with the end of the text refuses trailing characters, so "80/x" stops at
        // "/" and fails. A number too large for unsigned sets ec; 70000 parses but exceeds the
        // range.
        if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535)
            return std::nullopt;
    }
    return std::string(scheme) + std::string(rest);
}

std::string FwlSettingModeManager::defaultModelListURLPath() {
    return defaultAddress(kModelListQuery);
}
std::string FwlSettingModeManager::defaultSoftwareListURLPath() {
    return defaultAddress(kSoftwareListQuery);
}
std::string FwlSettingModeManager::defaultRCXFileListURLPath() {
    return defaultAddress(kRCXFileListQuery);
}
std::string FwlSettingModeManager::defaultFirmwareInformationURLPath() {
    return defaultAddress(kFirmwareInformationQuery);
}

std::string FwlSettingModeManager::defaultAddressFor(std::string_view query) const {
    if (updateServer_.empty())
        return defaultAddress(query);
    return updateServer_ + std::string(kListPath) + std::string(query);
}

// A settings string is returned as it stands, even when empty; a missing key or a value of another
// type gives the default.
std::string FwlSettingModeManager::addressFor(std::string_view key, std::string_view query) const {
    if (modeInfo_) {
        if (const platform::Value* value = modeInfo_->find(key); value && value->isString())
            return *value->asString();
    }
    return defaultAddressFor(query);
}

std::string FwlSettingModeManager::modelListURLPath() const {
    return addressFor(kModelListURLPathKey, kModelListQuery);
}
std::string FwlSettingModeManager::softwareListURLPath() const {
    return addressFor(kSoftwareListURLPathKey, kSoftwareListQuery);
}
std::string FwlSettingModeManager::rcxFileListURLPath() const {
    return addressFor(kRCXFileURLPathKey, kRCXFileListQuery);
}
std::string FwlSettingModeManager::firmwareInformationURLPath() const {
    return addressFor(kFirmwareInformationURLPathKey, kFirmwareInformationQuery);
}

std::filesystem::path FwlSettingModeManager::trustedKeyFolderPath() const {
    std::string folder =
        addressFor(kTrustedKeyFolderPathKey, std::string(kDefaultTrustedKeyFolder));
    // A relative path would depend on the working folder; only absolute ones are taken.
    if (folder.empty() || folder.front() != '/')
        folder = std::string(kDefaultTrustedKeyFolder);
    return layout_.resolve(folder);
}

// Both sides of each comparison follow the override, so the override cancels out. A settings
// address that spells out the build's default does count as different while another server is in
// force.
bool FwlSettingModeManager::isAccessDummyServer() const {
    return modelListURLPath() != defaultAddressFor(kModelListQuery) ||
           softwareListURLPath() != defaultAddressFor(kSoftwareListQuery) ||
           rcxFileListURLPath() != defaultAddressFor(kRCXFileListQuery) ||
           firmwareInformationURLPath() != defaultAddressFor(kFirmwareInformationQuery);
}

void FwlSettingModeManager::resetLogFolder() const {
    if (!isWriteLog())
        return;
    const fs::path folder = layout_.resolve(kLogFolder);
    std::error_code ec;
    if (fs::exists(folder, ec))
        NSFileManagerExtension::removeItemAtPath(folder, {});
}

void FwlSettingModeManager::writeLog(const char* format, ...) const {
    if (!format || !isWriteLog())
        return;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        // One byte more than the length, for the terminating zero: "%d files" with 12 measures 8
        // and needs 9. The view passed on leaves that zero out.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        const std::string_view line(buffer.data(), static_cast<std::size_t>(length));
        platform::Log::writeSystemLog(line);
        platform::Log::write(line);
    }
    va_end(args);
}

void FwlSettingModeManager::writeInfoToFile(const platform::Value& object,
                                            std::string_view name) const {
    if (!isWriteLog() || name.empty())
        return;
    std::string contents;
    // Other kinds of value, such as a number, return before the folder is created, so they leave
    // no trace on disk.
    if (object.isDictionary() || object.isArray())
        contents = platform::PropertyList::toXml(object);
    else if (object.isString())
        contents = *object.asString();
    else if (object.isData())
        contents.assign(object.asData()->begin(), object.asData()->end());
    else
        return;
    const fs::path folder = layout_.resolve(kLogFolder);
    std::error_code ec;
    if (!fs::exists(folder, ec) && !createLogFolder(folder))
        return;
    const fs::path file = folder / std::string(name);
    if (!platform::writeFileAtomically(file, contents))
        return;
    // Set after writing because a file's creation mode is narrowed by the process umask, while an
    // explicit change is not. A failure lands in ec and is ignored.
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                    ec);
}

} // namespace navigator
