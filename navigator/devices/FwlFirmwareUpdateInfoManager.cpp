/*
 * Narrows a list of firmware updaters down to those that connected printers can use, and passes
 * the rest to the software catalogue. Two maps are filled from outside: entries per model, and
 * reported versions per print queue. FUIM_ReportedModelVersions joins the versions with the
 * queues' model names, and the narrowing steps compare that result with the RCX of the server or
 * of an installed updater. Entries are removed step by step, so each step sees only what the
 * earlier ones left. The mutexes are not recursive, so data is copied out under a lock and
 * compared after its release, when removing an entry can take the lock again.
 */
#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"

#include "navigator/devices/FwlPrinterInfoManager.h"
#include "navigator/devices/FwlRCXArchive.h"
#include "navigator/workflow/FwlConnectedDevices.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "navigator/workflow/NSStringExtension.h"
#include "platform/AtomicFile.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace navigator {

namespace {

// A missing key and a value of another type both give null. The pointer leads into the dictionary,
// so callers use it while they still hold the lock and before they change that value.
const platform::Value* stringValue(const platform::Dictionary& values, std::string_view key) {
    const auto found = values.find(key);
    return found != values.end() && found->second.isString() ? &found->second : nullptr;
}

} // namespace

FwlFirmwareUpdateInfoManager& FwlFirmwareUpdateInfoManager::sharedManager() {
    // Initialised once even if several threads arrive together. It is never deleted, so it stays
    // usable while other static objects are being destroyed.
    static FwlFirmwareUpdateInfoManager* manager = new FwlFirmwareUpdateInfoManager(
        platform::SystemLayout(), Collaborators{&FwlSoftwareInfoManager::sharedManager(),
                                                &FwlPrinterInfoManager::sharedManager(),
                                                &FwlSettingModeManager::sharedManager()});
    return *manager;
}

FwlFirmwareUpdateInfoManager::FwlFirmwareUpdateInfoManager(platform::SystemLayout layout,
                                                           Collaborators collaborators)
    : layout_(std::move(layout)), collaborators_(collaborators) {
    // Runs in the body because it needs layout_ to find the folder and collaborators_ to log
    // deletions.
    FUIM_ReadInstalledFirmwareUpdaters();
}

std::string FwlFirmwareUpdateInfoManager::convertKeyModelName(std::string_view modelName) {
    // Printer model names and installed folder names both pass through here, so that they meet on
    // the same key: "KAVRO M20" and "Kavro M20" both become "M20".
    return NSStringExtension::trimString(NSStringExtension::trimString(modelName, "KAVRO "),
                                         "Kavro ");
}

std::optional<std::string>
FwlFirmwareUpdateInfoManager::convertKeyModelName(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    return convertKeyModelName(std::string_view(*name));
}

// The format must hold exactly one %s, which takes the text. Fixed messages are therefore passed
// as the text with "%s" as the format.
void FwlFirmwareUpdateInfoManager::FUIM_Log(const char* format, const std::string& text) const {
    if (collaborators_.settings)
        collaborators_.settings->writeLog(format, text.c_str());
}

// --- filled by the requests ---

void FwlFirmwareUpdateInfoManager::setRCXFileListModel(const platform::Dictionary& map) {
    const std::lock_guard lock(lock_FirmwareInfo);
    for (const auto& [key, value] : map) {
        // The entry is replaced whole, which also drops its server RCX, so the RCX has to be added
        // after the list. Values that are not dictionaries are skipped, and entries whose keys the
        // new map lacks stay.
        if (const platform::Dictionary* entry = value.asDictionary())
            mutableDictionary_FirmwareInfo[key] = FirmwareEntry{*entry, std::nullopt};
    }
}

void FwlFirmwareUpdateInfoManager::addFirmwareUpdaterInfoList(const platform::Dictionary& map) {
    const std::lock_guard lock(lock_FirmwareInfo);
    for (auto& [key, entry] : mutableDictionary_FirmwareInfo) {
        const platform::Value* updater = stringValue(entry.values, kFirmwareUpdaterNameKey);
        if (!updater)
            continue;
        // The lookup finishes before the merge below, because the merge may overwrite the very
        // value that the updater pointer leads to.
        const auto information = map.find(*updater->asString());
        if (information == map.end() || !information->second.isDictionary())
            continue;
        for (const auto& [infoKey, infoValue] : *information->second.asDictionary())
            entry.values[infoKey] = infoValue;
    }
}

void FwlFirmwareUpdateInfoManager::setFirmwareVersion(const std::string& version,
                                                      const std::string& queueName) {
    const std::lock_guard lock(lock_FirmwareVersionInfo);
    mutableDictionary_PrinterFirmwareVersion[queueName] = version;
}

std::optional<std::string>
FwlFirmwareUpdateInfoManager::rcxFileURL(const std::string& modelName) const {
    const std::lock_guard lock(lock_FirmwareInfo);
    const auto entry = mutableDictionary_FirmwareInfo.find(modelName);
    if (entry == mutableDictionary_FirmwareInfo.end())
        return std::nullopt;
    const platform::Value* url = stringValue(entry->second.values, kRCXFileURLKey);
    return url ? std::optional<std::string>(*url->asString()) : std::nullopt;
}

void FwlFirmwareUpdateInfoManager::addValue(const platform::Value& value, const std::string& key,
                                            const std::string& modelName) {
    // The RCX is kept parsed in its own field, not among the values. This branch comes before the
    // lock because addRCXDataModel takes the same mutex and would otherwise deadlock.
    if (key == kRCXDataModelKey) {
        if (const auto model = FwlRCXDataModel::initWithInformation(value))
            addRCXDataModel(*model, modelName);
        return;
    }
    const std::lock_guard lock(lock_FirmwareInfo);
    const auto entry = mutableDictionary_FirmwareInfo.find(modelName);
    // No entry is created here, so an answer that arrives after a planning step removed the model
    // does not bring it back.
    if (entry != mutableDictionary_FirmwareInfo.end())
        entry->second.values[key] = value;
}

void FwlFirmwareUpdateInfoManager::addRCXDataModel(const FwlRCXDataModel& model,
                                                   const std::string& modelName) {
    const std::lock_guard lock(lock_FirmwareInfo);
    const auto entry = mutableDictionary_FirmwareInfo.find(modelName);
    if (entry != mutableDictionary_FirmwareInfo.end())
        entry->second.rcxDataModel = model;
}

void FwlFirmwareUpdateInfoManager::removeFirmwareInfoWithDeviceID(const std::string& modelName) {
    // Logged before locking, so the log is written without the lock held. The line appears even
    // when there is no such entry, in which case the erase does nothing.
    FUIM_Log("Firmware Information of [%s] is deleted.", modelName);
    const std::lock_guard lock(lock_FirmwareInfo);
    mutableDictionary_FirmwareInfo.erase(modelName);
}

// --- planning ---

std::map<std::string, std::string> FwlFirmwareUpdateInfoManager::FUIM_QueueModels() const {
    return collaborators_.connectedDevices
               ? collaborators_.connectedDevices->registrationPrinterInfo()
               : std::map<std::string, std::string>{};
}

// Joins versions and models by queue name. There is one pair per queue, so two queues of the same
// model give two pairs, perhaps with different versions. Queues with an empty version, or with an
// unknown or empty model name, are left out.
std::vector<std::pair<std::string, std::string>>
FwlFirmwareUpdateInfoManager::FUIM_ReportedModelVersions() {
    const std::map<std::string, std::string> queues = FUIM_QueueModels();
    std::vector<std::pair<std::string, std::string>> reported;
    for (const auto& [queue, version] : firmwareVersionInfo()) {
        if (version.empty())
            continue;
        const auto model = queues.find(queue);
        if (model != queues.end() && !model->second.empty())
            reported.emplace_back(model->second, version);
    }
    return reported;
}

std::vector<std::string> FwlFirmwareUpdateInfoManager::checkAddedPrinter() {
    // Fetched before the lock is taken, so the connected devices are not asked while it is held.
    const std::map<std::string, std::string> queues = FUIM_QueueModels();
    const std::lock_guard lock(lock_FirmwareInfo);
    std::vector<std::string> answer;
    if (queues.empty()) {
        mutableDictionary_FirmwareInfo.clear();
        return answer;
    }
    // std::string::find reports an empty key at position 0, so without the check below an empty
    // key would match every queue.
    for (auto& [key, entry] : mutableDictionary_FirmwareInfo) {
        // An empty key is contained in nothing.
        if (key.empty())
            continue;
        // A key matches when it occurs anywhere in the model name, for example "M20" in "Kavro M20
        // Series", whereas the version steps compare converted names for equality. Entries that
        // match no queue are kept here.
        for (const auto& [queue, model] : queues) {
            if (model.find(key) == std::string::npos)
                continue;
            // When several queues match, the entry keeps the model name of the last one in queue
            // name order, while the answer lists each queue.
            entry.values[std::string(kMdlModelNameKey)] = model;
            answer.push_back(queue);
        }
    }
    return answer;
}

std::vector<std::string> FwlFirmwareUpdateInfoManager::checkFirmwareVersionPrinter() {
    std::vector<std::string> keys;
    for (const auto& [model, version] : FUIM_ReportedModelVersions()) {
        const std::string key = convertKeyModelName(std::string_view(model));
        // Several queues can share a model, so each key is added once. A key is answered even if
        // it has no entry.
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    const std::lock_guard lock(lock_FirmwareInfo);
    // With no reported version the key list is empty and this removes every entry.
    std::erase_if(mutableDictionary_FirmwareInfo, [&keys](const auto& item) {
        return std::find(keys.begin(), keys.end(), item.first) == keys.end();
    });
    return keys;
}

// Stops at the first printer of the model for which the comparison gives 1. Results of 0 and 1 for
// two printers therefore give true, a single 0 gives false, and no printer of that model gives an
// absent value, which the caller must not take for false.
std::optional<bool>
FwlFirmwareUpdateInfoManager::FUIM_CheckInstalledFirmwareVersion(const std::string& modelKey,
                                                                 const FwlRCXDataModel& installed) {
    bool lookedAt = false;
    for (const auto& [model, version] : FUIM_ReportedModelVersions()) {
        if (convertKeyModelName(std::string_view(model)) != modelKey)
            continue;
        lookedAt = true;
        if (installed.compareVersion(version) == 1)
            return true;
    }
    return lookedAt ? std::optional<bool>(false) : std::nullopt;
}

bool FwlFirmwareUpdateInfoManager::FUIM_RemoveFolder(const fs::path& folder,
                                                     const char* logFormat) const {
    // Logged before the attempt, so only the return value tells whether the folder is really gone.
    FUIM_Log(logFormat, folder.string());
    return NSFileManagerExtension::removeItemAtPath(folder, {});
}

void FwlFirmwareUpdateInfoManager::compareInstalledRCXFileVersion() {
    FUIM_Log("%s", "Check Installed RCX File...");
    const fs::path updaterFolder = layout_.resolve(kInstalledUpdaterFolder);
    // Needs no lock, because this map does not change after construction.
    for (const auto& [folderName, installed] : mutableDictionary_InstalledFirmwareInfo) {
        const std::string key = convertKeyModelName(std::string_view(folderName));
        std::optional<FwlRCXDataModel> server;
        {
            // The RCX is copied in a short scope, because removeFirmwareInfoWithDeviceID below
            // locks the same mutex.
            const std::lock_guard lock(lock_FirmwareInfo);
            const auto entry = mutableDictionary_FirmwareInfo.find(key);
            if (entry != mutableDictionary_FirmwareInfo.end())
                server = entry->second.rcxDataModel;
        }
        // Without a server RCX there is nothing to compare with, so the installed updater is left
        // alone.
        if (!server)
            continue;
        std::optional<bool> needed;
        // Anything but 1 means that the server has nothing newer. The model then leaves the plan,
        // as the installed updater already does the job. In the other branch the entry stays, so
        // that the newer updater can still be offered.
        if (server->compareVersionWithRCXDataModel(installed.rcxDataModel) != 1) {
            FUIM_Log("RCX of [%s] is the newest.", key);
            needed = FUIM_CheckInstalledFirmwareVersion(key, installed.rcxDataModel);
            removeFirmwareInfoWithDeviceID(key);
        } else {
            FUIM_Log("RCX of [%s] has new servers.", key);
            needed = FUIM_CheckInstalledFirmwareVersion(key, installed.rcxDataModel);
        }
        // An absent value does not equal false, so the folder is kept when no printer of the model
        // reported a version. It goes only if at least one was compared and none needs this
        // updater.
        if (needed == false && !installed.path.empty() &&
            ::access(updaterFolder.c_str(), W_OK) == 0)
            FUIM_RemoveFolder(installed.path, "Remove Installed Firmware Updater [%s].");
    }
}

void FwlFirmwareUpdateInfoManager::compareRCXVersionWithPrinterFirmwareVersion() {
    std::map<std::string, std::optional<FwlRCXDataModel>> models;
    {
        const std::lock_guard lock(lock_FirmwareInfo);
        if (mutableDictionary_FirmwareInfo.empty())
            return;
        // Takes a snapshot, because the loop below erases entries from the original map while it
        // runs.
        for (const auto& [key, entry] : mutableDictionary_FirmwareInfo)
            models.emplace(key, entry.rcxDataModel);
    }
    FUIM_Log("%s", "Check Server RCX File and the Printer firmware version.");
    const auto reported = FUIM_ReportedModelVersions();
    // One printer with older firmware is enough to keep a model: comparison results of 0 and then
    // 1 keep it, and a single 0 removes it. A model without a server RCX, or without any reporting
    // printer, is removed too.
    for (const auto& [key, model] : models) {
        bool candidate = false;
        if (model) {
            for (const auto& [printerModel, version] : reported) {
                if (convertKeyModelName(std::string_view(printerModel)) == key &&
                    model->compareVersion(version) == 1) {
                    FUIM_Log("[%s] is a candidate for updating.", key);
                    candidate = true;
                    break;
                }
            }
        }
        if (!candidate)
            removeFirmwareInfoWithDeviceID(key);
    }
    bool remaining = false;
    {
        // Only the emptiness test is locked. The call below takes the same lock again through
        // firmwareInfo and then talks to the catalogue without it.
        const std::lock_guard lock(lock_FirmwareInfo);
        remaining = !mutableDictionary_FirmwareInfo.empty();
    }
    if (remaining)
        addFirmwareInformationToSoftwareInfoManager();
}

void FwlFirmwareUpdateInfoManager::addFirmwareInformationToSoftwareInfoManager() {
    static constexpr std::string_view kRequired[] = {kVersionKey, kInformationURLKey,
                                                     kDownloadURLKey, kSizeKey, kRCXFileURLKey};
    std::vector<std::pair<std::string, platform::Dictionary>> packages;
    // Works on a copy that also holds the RCX in its information form, so the package carries that
    // as well.
    for (const auto& [key, entry] : firmwareInfo()) {
        const platform::Dictionary* values = entry.asDictionary();
        if (!values)
            continue;
        bool complete = true;
        // Only the presence of the five keys is checked, not the type or content of their values.
        for (const std::string_view required : kRequired)
            complete = complete && values->contains(required);
        // The suffix is appended as it stands, so the key "M20" becomes the package "M20- FW".
        if (complete)
            packages.emplace_back(key + std::string(kFirmwareUpdaterSuffix), *values);
    }
    if (!collaborators_.catalogue)
        return;
    std::vector<std::string> names;
    for (const auto& [name, values] : packages) {
        for (const auto& [key, value] : values)
            collaborators_.catalogue->addSoftwareInfoValue(value, key, name);
        names.push_back(name);
    }
    // The names follow after all values, so a package is complete in the catalogue before it is
    // offered. The list is handed over even when it is empty.
    collaborators_.catalogue->addFirmwareUpdaterNameList(names);
}

// --- installed updaters ---

std::optional<FwlRCXDataModel>
FwlFirmwareUpdateInfoManager::FUIM_RCXDataModelOfKFUFile(const fs::path& file) {
    std::error_code error;
    // The size is checked first, so that an oversized archive is never read into memory.
    const auto size = fs::file_size(file, error);
    if (error || size > FwlRCXArchive::kMaxUnpackedBytes)
        return std::nullopt;
    const platform::Result<std::string> contents = platform::readWholeFile(file);
    if (!contents)
        return std::nullopt;
    const auto workFolder =
        FwlRCXArchive::makeWorkFolder(layout_.resolve(FwlServerAccessAgent::kDownloadFolderPath));
    if (!workFolder)
        return std::nullopt;
    FwlRCXArchive::Result result = FwlRCXArchive::dataModelFromArchive(*contents, *workFolder);
    // The folder is removed whether or not a model was found; the result is already in memory by
    // then.
    NSFileManagerExtension::removeItemAtPath(*workFolder, {});
    return std::move(result.model);
}

void FwlFirmwareUpdateInfoManager::FUIM_ReadInstalledFirmwareUpdaters() {
    const fs::path updaterFolder = layout_.resolve(kInstalledUpdaterFolder);
    const auto folders = NSFileManagerExtension::contentsOfDirectoryAtPath(updaterFolder, {});
    if (!folders)
        return;
    // Asked once for the parent folder, because deleting a subfolder requires write access there.
    const bool deletable = ::access(updaterFolder.c_str(), W_OK) == 0;
    for (const std::string& name : *folders) {
        const fs::path folder = updaterFolder / name;
        std::error_code error;
        // symlink_status does not follow links, so a link to a directory is skipped: it is neither
        // read nor deleted.
        if (!fs::is_directory(fs::symlink_status(folder, error)))
            continue;
        std::optional<FwlRCXDataModel> rcx;
        bool hasApplication = false;
        if (const auto entries = NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {})) {
            for (const std::string& entry : *entries) {
                const fs::path extension = fs::path(entry).extension();
                // Each archive overwrites the result of the one before, so with several the last
                // one listed decides. Extensions are compared case-sensitively.
                if (extension == ".kfu")
                    rcx = FUIM_RCXDataModelOfKFUFile(folder / entry);
                else if (extension == ".app")
                    hasApplication = true;
            }
        }
        bool removed = false;
        // A usable updater needs both a readable archive and an application. Without write access
        // an unusable one stays on disk, and it is still recorded below if its RCX could be read.
        if ((!rcx || !hasApplication) && deletable)
            removed = FUIM_RemoveFolder(folder, "Remove Installed Firmware Updatar [%s].");
        // A folder that is gone is no installed updater any more.
        if (rcx && !removed)
            mutableDictionary_InstalledFirmwareInfo.emplace(name,
                                                            InstalledUpdater{name, folder, *rcx});
    }
}

// --- reading ---

platform::Dictionary FwlFirmwareUpdateInfoManager::firmwareInfo() const {
    const std::lock_guard lock(lock_FirmwareInfo);
    platform::Dictionary info;
    for (const auto& [key, entry] : mutableDictionary_FirmwareInfo) {
        platform::Dictionary values = entry.values;
        // Stored under the key that addValue accepts for an RCX, in the same information form, so
        // the value can be passed back in.
        if (entry.rcxDataModel)
            values[std::string(kRCXDataModelKey)] = entry.rcxDataModel->informationValue();
        info.emplace(key, std::move(values));
    }
    return info;
}

std::map<std::string, std::string> FwlFirmwareUpdateInfoManager::firmwareVersionInfo() const {
    // The returned copy is made before the lock is released, so callers can walk through it while
    // new versions arrive.
    const std::lock_guard lock(lock_FirmwareVersionInfo);
    return mutableDictionary_PrinterFirmwareVersion;
}

platform::Dictionary FwlFirmwareUpdateInfoManager::installedFirmwareInfo() const {
    platform::Dictionary info;
    // Read without a lock, since only the constructor fills this map.
    for (const auto& [name, installed] : mutableDictionary_InstalledFirmwareInfo) {
        info.emplace(name,
                     platform::Dictionary{{std::string(kMdlModelNameKey), installed.mdlModelName},
                                          {std::string(kPathKey), installed.path.string()},
                                          {std::string(kRCXDataModelKey),
                                           installed.rcxDataModel.informationValue()}});
    }
    return info;
}

} // namespace navigator
