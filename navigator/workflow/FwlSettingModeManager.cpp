#include "navigator/workflow/FwlSettingModeManager.h"

#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

#ifndef FETCHWELL_UPDATE_INFO_HOST
#error "FETCHWELL_UPDATE_INFO_HOST must name the update-information host"
#endif

namespace fs = std::filesystem;

namespace {

std::string defaultAddress(std::string_view query) {
    return std::string("http://") + FETCHWELL_UPDATE_INFO_HOST + "/dsc/du/01/DriverUpdateInfo?" +
           std::string(query);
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
    : layout_(std::move(layout)) {
    auto settings = platform::PropertyList::readFile(layout_.resolve(kSettingsFile));
    if (settings && settings->isDictionary())
        modeInfo_ = std::move(settings);
    // Decided once here, so the main and the worker thread read it without a lock.
    const platform::Value* logMode = modeInfo_ ? modeInfo_->find(kLogModeKey) : nullptr;
    logMode_ = logMode && logMode->boolValue();
}

FwlSettingModeManager& FwlSettingModeManager::sharedManager() {
    static FwlSettingModeManager manager{platform::SystemLayout()};
    return manager;
}

std::string FwlSettingModeManager::defaultModelListURLPath() {
    return defaultAddress("PR=INK&PR=AIO&PR=SC&CTI=60&LG2=");
}
std::string FwlSettingModeManager::defaultSoftwareListURLPath() {
    return defaultAddress("PR=SW&CTI=61&LG2=");
}
std::string FwlSettingModeManager::defaultRCXFileListURLPath() {
    return defaultAddress("PR=INK&PR=AIO&CTI=64&LG2=");
}
std::string FwlSettingModeManager::defaultFirmwareInformationURLPath() {
    return defaultAddress("PR=INK&PR=AIO&CTI=63&LG2=");
}

std::string FwlSettingModeManager::addressFor(std::string_view key, std::string fallback) const {
    if (modeInfo_) {
        if (const platform::Value* value = modeInfo_->find(key); value && value->isString())
            return *value->asString();
    }
    return fallback;
}

std::string FwlSettingModeManager::modelListURLPath() const {
    return addressFor(kModelListURLPathKey, defaultModelListURLPath());
}
std::string FwlSettingModeManager::softwareListURLPath() const {
    return addressFor(kSoftwareListURLPathKey, defaultSoftwareListURLPath());
}
std::string FwlSettingModeManager::rcxFileListURLPath() const {
    return addressFor(kRCXFileURLPathKey, defaultRCXFileListURLPath());
}
std::string FwlSettingModeManager::firmwareInformationURLPath() const {
    return addressFor(kFirmwareInformationURLPathKey, defaultFirmwareInformationURLPath());
}

std::filesystem::path FwlSettingModeManager::trustedKeyFolderPath() const {
    std::string folder =
        addressFor(kTrustedKeyFolderPathKey, std::string(kDefaultTrustedKeyFolder));
    // A relative path would depend on the working folder; only absolute ones are taken.
    if (folder.empty() || folder.front() != '/')
        folder = std::string(kDefaultTrustedKeyFolder);
    return layout_.resolve(folder);
}

bool FwlSettingModeManager::isAccessDummyServer() const {
    return modelListURLPath() != defaultModelListURLPath() ||
           softwareListURLPath() != defaultSoftwareListURLPath() ||
           rcxFileListURLPath() != defaultRCXFileListURLPath() ||
           firmwareInformationURLPath() != defaultFirmwareInformationURLPath();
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
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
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
    if (!platform::writeFileAtomically(file, contents).empty())
        return;
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                    ec);
}
