#pragma once

#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The navigator's optional settings file (overrides of the four update-list addresses and the
// log mode), its diagnostic log lines and its diagnostic file dumps into the log folder.
class FwlSettingModeManager {
public:
    // Reads the settings file under the layout's root; the update server of the default
    // addresses from the environment variable kUpdateServerEnvironmentVariable.
    explicit FwlSettingModeManager(platform::SystemLayout layout);
    // The same with the update server given: "http://HOST[:PORT]" (or https) replaces scheme
    // and host of the four default addresses; absent, empty or malformed (with a log line)
    // keeps the build's host.
    FwlSettingModeManager(platform::SystemLayout layout, std::optional<std::string> updateServer);

    // The process-wide manager, created on first use with the default layout.
    static FwlSettingModeManager& sharedManager();

    static constexpr std::string_view kSettingsFile = "/Users/Shared/com.kavro.Fetchwell.plist";
    static constexpr std::string_view kLogFolder = "/Users/Shared/Fetchwell_Log";

    static constexpr std::string_view kModelListURLPathKey = "ModelListURLPathKey";
    static constexpr std::string_view kSoftwareListURLPathKey = "SoftwareListURLPathKey";
    static constexpr std::string_view kRCXFileURLPathKey = "RCXFileURLPathKey";
    static constexpr std::string_view kFirmwareInformationURLPathKey =
        "FirmwareInformationURLPathKey";
    static constexpr std::string_view kLogModeKey = "LogModeKey";
    // The folder of the public keys that downloaded software must be signed with: an absolute
    // path, resolved under the system root.
    static constexpr std::string_view kTrustedKeyFolderPathKey = "TrustedKeyFolderPathKey";
    static constexpr std::string_view kDefaultTrustedKeyFolder =
        "/Library/Application Support/Fetchwell/TrustedKeys";

    static constexpr const char* kUpdateServerEnvironmentVariable = "FETCHWELL_UPDATE_SERVER";

    // "scheme://host[:port]" without a trailing "/" when the text is such an HTTP or HTTPS
    // server address (a trailing "/" is allowed), else absent.
    static std::optional<std::string> updateServerFromText(std::string_view text);

    // The default addresses: the build's update-information host, then path and query. The
    // manager's own defaults may use another server (updateServer()).
    static std::string defaultModelListURLPath();
    static std::string defaultSoftwareListURLPath();
    static std::string defaultRCXFileListURLPath();
    static std::string defaultFirmwareInformationURLPath();

    std::string modelListURLPath() const;
    std::string softwareListURLPath() const;
    std::string rcxFileListURLPath() const;
    std::string firmwareInformationURLPath() const;

    // The trusted key folder under the root: the settings' absolute path, else the default.
    std::filesystem::path trustedKeyFolderPath() const;

    // The server of this manager's default addresses: the run-time override, or empty for the
    // build's host.
    const std::string& updateServer() const { return updateServer_; }

    // True when any of the four addresses differs from its default (the run-time server's, when
    // overridden: that alone is no test server).
    bool isAccessDummyServer() const;

    // The log mode ("LogModeKey" of the settings, else false), fixed for the manager's life.
    bool isWriteLog() const { return logMode_; }

    // In log mode, removes the log folder with everything in it.
    void resetLogFolder() const;

    // In log mode and with a format, writes the formatted message as one log line.
    void writeLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // In log mode, writes a dictionary or array (as an XML property list), a text or data
    // into the log folder under name; the folder is created when missing (mode 0777), the
    // file gets mode 0666. Failures are silent.
    void writeInfoToFile(const platform::Value& object, std::string_view name) const;

    const std::optional<platform::Value>& dictionary_modeInfo() const { return modeInfo_; }

private:
    std::string addressFor(std::string_view key, std::string_view query) const;
    std::string defaultAddressFor(std::string_view query) const;

    platform::SystemLayout layout_;
    std::string updateServer_;
    std::optional<platform::Value> modeInfo_;
    bool logMode_ = false;
};

} // namespace navigator
