#pragma once

#include "navigator/devices/FwlAppletLogDataManager.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// What the usage log reads from the software catalogue.
class FwlAppletLogCatalogue {
public:
    virtual ~FwlAppletLogCatalogue() = default;
    virtual std::optional<std::vector<std::string>> uniqueSoftwareNameList() const = 0;
    virtual bool isFirmwareupdater(const std::string& uniqueSoftwareName) const = 0;
    virtual std::optional<std::string>
    installedSoftwarePathWithUniqueSoftwareName(const std::string& uniqueSoftwareName) const = 0;
};

// The usage log for the maker's research program: the workflow counts starts and downloads
// here, and at quit the summary goes into every application folder of the research program
// ("/var/tmp/pollvane/Application/<entry>/<bundle identifier>.xml") and the counters into the
// navigator's counter file.
class FwlAppletLogManager {
public:
    using InstallPathMap = std::map<std::string, std::vector<std::string>, std::less<>>;

    static constexpr std::string_view kResearchFolder = "/var/tmp/pollvane/Application";

    // The process-wide manager over the shared catalogue, created on first use (the counter
    // file is read then) and kept to the end of the process.
    static FwlAppletLogManager& sharedManager();

    // A manager of its own (tests): the counters and the catalogue it reads (not owned).
    FwlAppletLogManager(std::unique_ptr<FwlAppletLogDataManager> dataManager,
                        const FwlAppletLogCatalogue& catalogue);
    FwlAppletLogManager(const FwlAppletLogManager&) = delete;
    FwlAppletLogManager& operator=(const FwlAppletLogManager&) = delete;

    // At every start: "LaunchCount" + 1.
    void countupLaunchCount();
    // After the software information was fetched: groups the catalogue's packages (firmware
    // updaters aside) by installation path. Without any path the previous grouping stays.
    void keepSoftwareList();
    // When a download has finished: a firmware updater counts under its own name, any other
    // package once for each package kept under its installation path (none when the path was
    // not kept).
    void coutupDownloadedApplication(const std::string& uniqueSoftwareName);
    // At quit: the research summary into every research folder entry not starting with ".",
    // then the counter file. Failures are silent.
    void writeLogInformation();

    InstallPathMap installpathUniqueSoftwarename() const;
    void setInstallpathUniqueSoftwareName(const InstallPathMap& map);

    FwlAppletLogDataManager& dataManager() { return *lodDataManager_Manager; }

private:
    std::unique_ptr<FwlAppletLogDataManager> lodDataManager_Manager;
    const FwlAppletLogCatalogue& catalogue_;
    // Set on the main thread, read where downloads finish.
    mutable std::mutex pathLock_;
    InstallPathMap dictionary_InstallpathUniqueSoftwareName;
};

} // namespace navigator
