#pragma once

#include "navigator/devices/FwlRCXDataModel.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

class FwlConnectedDevices;
class FwlSettingModeManager;
class FwlSoftwareInfoManager;

// Firmware update planning: which connected printer models get their firmware updater offered.
// The firmware entries (model key -> entry) are filled by the RCX file list and the firmware
// information list, tied to the connected printers, given each model's server RCX and then
// narrowed by the installed updaters and by the printers' reported firmware versions; what
// survives goes into the software catalogue as "<model key>- FW" packages.
//
// The list, version and RCX requests call in from the server access worker; the planning steps
// run on the main thread between those requests. Every access to the entries takes
// lock_FirmwareInfo and every access to the versions lock_FirmwareVersionInfo; neither lock is
// held while the catalogue or the connected devices are asked.
class FwlFirmwareUpdateInfoManager {
public:
    // Where installed firmware updaters live, one folder per model.
    static constexpr std::string_view kInstalledUpdaterFolder =
        "/Applications/Kavro Software/Kavro Firmware Updater";
    // Suffix of the firmware updater packages in the catalogue: "<model key>- FW".
    static constexpr std::string_view kFirmwareUpdaterSuffix = "- FW";

    // Firmware entry keys.
    static constexpr std::string_view kModelNameKey = "modelName";
    static constexpr std::string_view kVersionKey = "version";
    static constexpr std::string_view kRCXFileURLKey = "RCXFileURL";
    static constexpr std::string_view kRCXFileSizeKey = "RCXFileSize";
    static constexpr std::string_view kFirmwareUpdaterNameKey = "FirmwareUpdaterName";
    static constexpr std::string_view kDownloadURLKey = "downloadURL";
    static constexpr std::string_view kSizeKey = "size";
    static constexpr std::string_view kInformationURLKey = "informationURL";
    static constexpr std::string_view kInformationSizeKey = "informationSize";
    static constexpr std::string_view kMdlModelNameKey = "mdlModelName";
    // The parsed RCX, kept in its information form (FwlRCXDataModel::informationValue) in the
    // dictionaries this manager hands out.
    static constexpr std::string_view kRCXDataModelKey = "rcxDataModel";
    // Installed-updater entry: "mdlModelName", "path" and "rcxDataModel".
    static constexpr std::string_view kPathKey = "path";

    // What the planner works with. The shared manager uses the program's shared managers.
    struct Collaborators {
        // Receives the "- FW" packages; none: nothing is added.
        FwlSoftwareInfoManager* catalogue = nullptr;
        // The print queues and their model names; none: no printer is connected.
        FwlConnectedDevices* connectedDevices = nullptr;
        // Log lines; none: nothing is logged.
        const FwlSettingModeManager* settings = nullptr;
    };

    // The process-wide manager, created on first use (reading the installed updaters under the
    // default root) and kept to the end of the process.
    static FwlFirmwareUpdateInfoManager& sharedManager();

    // Reads the installed updaters under the layout's root once, deleting unusable ones.
    // Their "kfu" archives are unpacked in private folders under the download folder.
    FwlFirmwareUpdateInfoManager(platform::SystemLayout layout, Collaborators collaborators);
    // The same under the default root, without collaborators.
    FwlFirmwareUpdateInfoManager() : FwlFirmwareUpdateInfoManager(platform::SystemLayout(), {}) {}
    FwlFirmwareUpdateInfoManager(const FwlFirmwareUpdateInfoManager&) = delete;
    FwlFirmwareUpdateInfoManager& operator=(const FwlFirmwareUpdateInfoManager&) = delete;

    // A model name without the first "KAVRO " and then the first "Kavro ".
    static std::string convertKeyModelName(std::string_view modelName);
    static std::optional<std::string> convertKeyModelName(const std::optional<std::string>& name);

    // --- filled by the requests (worker thread) ---

    // Adds the RCX file list's entries (model key -> entry), replacing those of the same key.
    void setRCXFileListModel(const platform::Dictionary& map);
    // Merges the updater information (updater name -> information) into every entry whose
    // "FirmwareUpdaterName" the map holds; its keys replace the entry's.
    void addFirmwareUpdaterInfoList(const platform::Dictionary& map);
    // Records the firmware version a printer reported for its queue ("" when it gave none).
    void setFirmwareVersion(const std::string& version, const std::string& queueName);
    // The entry's "RCXFileURL", absent without the entry or the text.
    std::optional<std::string> rcxFileURL(const std::string& modelName) const;
    // Sets the key of the model's entry when the entry exists. "rcxDataModel" takes the
    // information form of an RCX and is ignored when that is not a valid one.
    void addValue(const platform::Value& value, const std::string& key,
                  const std::string& modelName);
    // Stores the model's server RCX when the entry exists.
    void addRCXDataModel(const FwlRCXDataModel& model, const std::string& modelName);
    // Logs "Firmware Information of [K] is deleted." and removes the entry.
    void removeFirmwareInfoWithDeviceID(const std::string& modelName);

    // --- planning steps (main thread, between requests) ---

    // Ties the entries to the connected print queues: answers each queue whose model name
    // contains an entry's key (once per key matched) and records that model name in the
    // entry. Without any queue all entries go and the answer is empty.
    std::vector<std::string> checkAddedPrinter();
    // The model keys of the queues that reported a firmware version; entries of other keys go.
    std::vector<std::string> checkFirmwareVersionPrinter();
    // Compares the installed updaters with the server RCX: an updater as new as the server's
    // takes its model out of the plan, and an updater that no connected printer needs any more
    // is deleted. Only an updater folder the user may write is touched, so the file manager
    // deletes it; the privileged helper (and its password prompt) is not needed for it.
    void compareInstalledRCXFileVersion();
    // Keeps the models of which a connected printer runs older firmware than the server RCX,
    // then adds them to the catalogue.
    void compareRCXVersionWithPrinterFirmwareVersion();
    // Adds every complete entry to the catalogue as "<model key>- FW" with all its keys and
    // hands the names to the catalogue's offered list.
    void addFirmwareInformationToSoftwareInfoManager();

    // --- reading ---
    platform::Dictionary firmwareInfo() const;
    // Queue name -> reported firmware version.
    std::map<std::string, std::string> firmwareVersionInfo() const;
    // Installed updater folder name -> {"mdlModelName", "path", "rcxDataModel"}; empty when
    // there is none.
    platform::Dictionary installedFirmwareInfo() const;

private:
    struct FirmwareEntry {
        platform::Dictionary values;
        std::optional<FwlRCXDataModel> rcxDataModel;
    };
    struct InstalledUpdater {
        std::string mdlModelName;
        std::filesystem::path path;
        FwlRCXDataModel rcxDataModel;
    };

    void FUIM_ReadInstalledFirmwareUpdaters();
    // The RCX of an installed updater's "kfu" archive; none on any failure.
    std::optional<FwlRCXDataModel> FUIM_RCXDataModelOfKFUFile(const std::filesystem::path& file);
    // Whether an installed updater with RCX R still updates a connected printer of model K:
    // true when one reported version gives 1, false when at least one was looked at and none
    // did, absent when no printer of the model reported a version.
    std::optional<bool> FUIM_CheckInstalledFirmwareVersion(const std::string& modelKey,
                                                           const FwlRCXDataModel& installed);
    // Queue -> (model name, reported version) for the queues with a non-empty version.
    std::vector<std::pair<std::string, std::string>> FUIM_ReportedModelVersions();
    std::map<std::string, std::string> FUIM_QueueModels() const;
    bool FUIM_RemoveFolder(const std::filesystem::path& folder, const char* logFormat) const;
    void FUIM_Log(const char* format, const std::string& text) const;

    const platform::SystemLayout layout_;
    const Collaborators collaborators_;

    mutable std::mutex lock_FirmwareInfo;
    std::map<std::string, FirmwareEntry> mutableDictionary_FirmwareInfo;

    mutable std::mutex lock_FirmwareVersionInfo;
    std::map<std::string, std::string> mutableDictionary_PrinterFirmwareVersion;

    // Read once by the constructor, unchanged afterwards.
    std::map<std::string, InstalledUpdater> mutableDictionary_InstalledFirmwareInfo;
};

} // namespace navigator
