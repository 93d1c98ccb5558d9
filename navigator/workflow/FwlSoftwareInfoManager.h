#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

class FwlConnectedDevices;

// The navigator's record of the software that may be offered in this run: the server's
// software map, the offered list with one check box per package, each package's information
// and the eligibility rules. Filled and pruned by the requests on the worker thread, read by
// the main window on the main thread; every operation runs under the one lock.
class FwlSoftwareInfoManager {
public:
    // Entry keys of the software map and the information file.
    static constexpr std::string_view kUniqueSoftwareNameKey = "uniqueSoftwareName";
    static constexpr std::string_view kVersionKey = "version";
    static constexpr std::string_view kDownloadURLKey = "downloadURL";
    static constexpr std::string_view kSizeKey = "size";
    static constexpr std::string_view kInformationURLKey = "informationURL";
    static constexpr std::string_view kDownloadFilePathKey = "downloadFilePath";

    // Sort types of sortSoftwareNameListWithType.
    enum SortType : int { kSortInstall = 0, kSortName = 1, kSortVersion = 2, kSortSize = 3 };

    // What the rules read from outside the catalogue. An empty function answers "nothing"
    // (absent, false, no log line, an empty dictionary).
    struct Environment {
        // The information service's country code and its American time-zone check.
        std::function<std::optional<std::string>()> countryCode;
        std::function<bool()> isAmericanTimeZone;
        // The country code of the user's current locale (for example "JP").
        std::function<std::optional<std::string>()> localeCountryCode;
        // The system version as "major.minor.fix".
        std::function<std::optional<std::string>()> systemVersion;
        // The navigator's own information dictionary.
        std::function<platform::Dictionary()> ownInfoDictionary;
        // Installed paths are resolved under this root.
        std::filesystem::path systemRoot = "/";
        // One diagnostic line (written only in log mode by the standard environment).
        std::function<void(const std::string&)> writeLog;

        // The running program's: information service, locale, system version, own bundle
        // and system root (SUITE_ROOT), logging through the settings manager.
        static Environment standard();
    };

    // A catalogue on the standard environment.
    FwlSoftwareInfoManager();
    explicit FwlSoftwareInfoManager(Environment environment);
    ~FwlSoftwareInfoManager();
    FwlSoftwareInfoManager(const FwlSoftwareInfoManager&) = delete;
    FwlSoftwareInfoManager& operator=(const FwlSoftwareInfoManager&) = delete;

    // The process-wide catalogue, created on first use and kept to the end of the process.
    static FwlSoftwareInfoManager& sharedManager();

    // The connected devices the offered list is built from (not owned; null = none).
    void setConnectedDevices(FwlConnectedDevices* devices);

    // --- filling ---
    void setSoftwareInfoMap(const std::optional<platform::Dictionary>& map);
    void setSoftwareNameListWithModelList(const platform::Dictionary& modelMap);
    void addSoftwareInfoValue(const platform::Value& value, const std::string& key,
                              const std::string& uniqueSoftwareName);
    void addFirmwareUpdaterNameList(const std::vector<std::string>& names);
    static std::string convertModelName(std::string_view modelName);
    // The country part of a locale name such as "ja_JP.UTF-8" ("JP"); absent without one.
    static std::optional<std::string> countryCodeOfLocale(std::string_view locale);
    // Whether an RID pattern ("*" any run of visible characters, "?" any one character)
    // matches the whole target.
    static bool isMatchingRIDPattern(std::string_view pattern, std::string_view target);

    // --- eligibility ---
    bool checkSupportOSWithUniqueSoftwareName(const std::string& name);
    bool checkSoftwareVersionWithUniqueSoftwareName(const std::string& name);
    bool checkSoftwareIsOnlyUpdateOrInstallNew(const std::string& name);
    void checkFetchwellIgnoreSetting(const std::string& name);
    void checkDeviceIDDownlaodAreaRestriction(const std::string& name);
    void checkPresetSoftwareSetting(const std::string& name);
    void checkSoftwareInformation();

    // --- removing ---
    void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name);
    void removeInsufficientSoftwareInformationWithUniqueSoftwareName(const std::string& name);
    void removeAllSoftwareInformation();

    // --- reading ---
    platform::Dictionary softwareInfo() const;
    std::optional<std::vector<std::string>> uniqueSoftwareNameList() const;
    std::optional<std::string> uniqueSoftwareNameAtIndex(std::size_t index) const;
    std::vector<std::string> downloadUniqueSoftwareNameList() const;
    std::vector<std::string> installUniqueSoftwareNameList() const;

    std::optional<std::string> versionWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> downloadURLWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> sizeWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> informationURLWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> softwareNameWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> displayNameWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string>
    installFolderPathWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string>
    installedSoftwarePathWithUniqueSoftwareName(const std::string& name) const;
    int installModeWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string>
    supportMinimumOSWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string>
    supportMaximumOSWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::string> descriptionWithUniqueSoftwareName(const std::string& name) const;
    std::optional<std::vector<std::string>>
    essentialApplicationNameListWithUniqueSoftwareName(const std::string& name) const;
    bool isShowInstallFolder(const std::string& name) const;
    bool isInstallOnlyUpdate(const std::string& name) const;
    std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const;
    bool isFirmwareupdater(const std::string& name) const;
    std::optional<std::string> mdlWithUniqueSoftwareName(const std::string& name) const;
    // The connected models (in catalogue form) the model list names the package for.
    std::vector<std::string> modelNameListWithUniqueSoftwareName(const std::string& name) const;

    bool isInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const;
    void setInstallOptionFlag(bool flag, const std::string& name);
    bool isEnabledInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const;

    // Sum of 2 x the integer value of "size" over the names (mebibytes), saturated to the
    // 32-bit range.
    std::int32_t necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const;
    bool isNeedToShowLicenseAgreement() const;
    bool shouldUpdateFetchwell() const;
    void sortSoftwareNameListWithType(int type, bool isAscending);

    // The update decision: true when nothing is installed (no information dictionary), or the
    // installed "CFBundleShortVersionString" is lower than the latest version.
    static bool SIM_ShouldUpdateSoftware(const std::optional<platform::Dictionary>& installedInfo,
                                         const std::optional<std::string>& latestVersion);

private:
    // Implementation state lives in the source file.
    struct State;

    bool SIM_IsEnableDownloadWith(const platform::Value* rule, const std::string& model) const;
    void SIM_RegisterEssentialOwner(const std::string& name);

    mutable std::recursive_mutex lock_;
    std::unique_ptr<State> state_;
};

} // namespace navigator
