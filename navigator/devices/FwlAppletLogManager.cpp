/*
 * Connects the workflow's events to the usage counters and hands out the results at quit.
 * keepSoftwareList groups package names by installation path, and a finished download uses that
 * grouping to decide which names to count, so packages other than firmware updaters count only
 * after a grouping is stored. The counters live in the data manager under its own lock, while
 * pathLock_ guards just the grouping. The two locks are never held together here.
 */
#include "navigator/devices/FwlAppletLogManager.h"

#include "navigator/devices/AppletBase64Utility.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/NSFileManagerExtension.h"

namespace navigator {

namespace {

// The shared catalogue, read through its own operations.
class SharedCatalogue : public FwlAppletLogCatalogue {
public:
    // The shared manager is asked on each call and nothing is kept here, so one constant object
    // can serve the whole process.
    std::optional<std::vector<std::string>> uniqueSoftwareNameList() const override {
        return FwlSoftwareInfoManager::sharedManager().uniqueSoftwareNameList();
    }
    bool isFirmwareupdater(const std::string& name) const override {
        return FwlSoftwareInfoManager::sharedManager().isFirmwareupdater(name);
    }
    std::optional<std::string>
    installedSoftwarePathWithUniqueSoftwareName(const std::string& name) const override {
        return FwlSoftwareInfoManager::sharedManager().installedSoftwarePathWithUniqueSoftwareName(
            name);
    }
};

} // namespace

FwlAppletLogManager& FwlAppletLogManager::sharedManager() {
    // The catalogue comes first because the manager keeps a reference to it. The manager is never
    // deleted, so its destructor does not run at exit and unsaved counts need an explicit
    // writeLogInformation.
    static const SharedCatalogue catalogue;
    static FwlAppletLogManager* manager =
        new FwlAppletLogManager(std::make_unique<FwlAppletLogDataManager>(), catalogue);
    return *manager;
}

// The data manager is used without a null check, so it must be present, and the catalogue must
// outlive this object.
FwlAppletLogManager::FwlAppletLogManager(std::unique_ptr<FwlAppletLogDataManager> dataManager,
                                         const FwlAppletLogCatalogue& catalogue)
    : lodDataManager_Manager(std::move(dataManager)), catalogue_(catalogue) {}

void FwlAppletLogManager::countupLaunchCount() {
    lodDataManager_Manager->countupForKey(std::string(FwlAppletLogDataManager::kLaunchCountKey));
}

void FwlAppletLogManager::keepSoftwareList() {
    const auto names = catalogue_.uniqueSoftwareNameList();
    if (!names) {
        return;
    }
    // Built without the lock, which is taken only to install the finished map. If A and B share
    // "/X" and C is in "/Y", the result is "/X" with A and B, and "/Y" with C. A name listed twice
    // is kept twice and counts twice.
    InstallPathMap paths;
    for (const std::string& name : *names) {
        if (catalogue_.isFirmwareupdater(name)) {
            continue;
        }
        const auto path = catalogue_.installedSoftwarePathWithUniqueSoftwareName(name);
        if (!path || path->empty()) {
            continue;
        }
        paths[*path].push_back(name);
    }
    if (!paths.empty()) {
        setInstallpathUniqueSoftwareName(paths);
    }
}

void FwlAppletLogManager::coutupDownloadedApplication(const std::string& uniqueSoftwareName) {
    if (uniqueSoftwareName.empty()) {
        return;
    }
    // Firmware updaters are left out of the grouping, so they have to be counted before the path
    // lookup.
    if (catalogue_.isFirmwareupdater(uniqueSoftwareName)) {
        lodDataManager_Manager->countupApplciationDownloadCount(uniqueSoftwareName);
        return;
    }
    const auto path = catalogue_.installedSoftwarePathWithUniqueSoftwareName(uniqueSoftwareName);
    if (!path) {
        return;
    }
    // The names are copied so that pathLock_ is free again before the data manager takes its own
    // lock. With A and B under one path, a finished download of either adds 1 to both.
    std::vector<std::string> together;
    {
        std::lock_guard lock(pathLock_);
        const auto it = dictionary_InstallpathUniqueSoftwareName.find(*path);
        if (it == dictionary_InstallpathUniqueSoftwareName.end()) {
            return;
        }
        together = it->second;
    }
    for (const std::string& name : together) {
        lodDataManager_Manager->countupApplciationDownloadCount(name);
    }
}

void FwlAppletLogManager::writeLogInformation() {
    FwlAppletLogDataManager& data = *lodDataManager_Manager;
    // The summary is taken once, so every folder gets the same state; a download counted after
    // this point can still reach the counter file.
    const platform::Dictionary summary = data.appletLogData();
    const auto& identifier = data.configuration().bundleIdentifier;
    if (!summary.empty() && identifier && !identifier->empty()) {
        const auto folder = data.configuration().layout.resolve(kResearchFolder);
        // A folder that cannot be listed counts as having no entries, and the counter file is
        // still written below.
        const auto entries = NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {});
        for (const std::string& entry : entries.value_or(std::vector<std::string>{})) {
            if (entry.starts_with('.')) {
                continue;
            }
            const auto path = folder / entry / (*identifier + ".xml");
            // Entries that cannot take the file (plain files, foreign folders) are skipped.
            if (AppletBase64Utility::encodeDictionary(summary, path)) {
                FwlAppletLogDataManager::setSharedFilePermissions(path);
            }
        }
    }
    data.writeLogData();
}

FwlAppletLogManager::InstallPathMap FwlAppletLogManager::installpathUniqueSoftwarename() const {
    std::lock_guard lock(pathLock_);
    return dictionary_InstallpathUniqueSoftwareName;
}

// Takes the lock itself, and that lock is not recursive, so it must not be called with pathLock_
// held. The old grouping is replaced as a whole, not merged.
void FwlAppletLogManager::setInstallpathUniqueSoftwareName(const InstallPathMap& map) {
    std::lock_guard lock(pathLock_);
    dictionary_InstallpathUniqueSoftwareName = map;
}

} // namespace navigator
