#pragma once

// Pieces for tests of firmware planning: RCX files of given firmware versions, installed
// updater folders with their "kfu" archives, and a fixed set of connected print queues.

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlConnectedDevices.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/RCXTestSupport.h"
#include "tests/support/navigator/ZipTestSupport.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace firmwaretest {

using namespace navigator;

namespace fs = std::filesystem;

// Firmware versions of the demo model's 17-character form, oldest first: the RCX comparison
// looks at characters 8 to 11, so each is newer than the one before.
inline constexpr const char* kV1 = "KD100FW0110240101";
inline constexpr const char* kV2 = "KD100FW0120250301";
inline constexpr const char* kV3 = "KD100FW0130260301";

// An RCX file for the demo model carrying the firmware version.
inline std::string rcxFile(const std::string& version) {
    const std::string firmware = "3=\"" + version + "\"";
    return rcxtest::rcx({"[A]", "1=\"3\"", "2=\"8\"", "16=\"KD100*\"", "[D]", firmware});
}

inline FwlRCXDataModel rcxModel(const std::string& version) {
    return *FwlRCXDataModel::initWithRCXData(rcxFile(version));
}

// The RCX file list entry of a model, as the list request hands it on.
inline platform::Dictionary rcxListEntry(const std::string& modelKey) {
    return {{"modelName", modelKey},
            {"version", "01.2"},
            {"RCXFileURL", "http://127.0.0.1:1/rcx/" + modelKey + ".zip"},
            {"RCXFileSize", "2048"},
            {"FirmwareUpdaterName", modelKey + " Updater"}};
}

// The firmware information of that model's updater, merged by updater name.
inline platform::Dictionary firmwareInformation(const std::string& modelKey) {
    return {{"modelName", modelKey + " Updater"},
            {"downloadURL", "http://127.0.0.1:1/fw/" + modelKey + ".dmg"},
            {"size", "1.5"},
            {"informationURL", "http://127.0.0.1:1/fw/" + modelKey + "/info.xml"},
            {"informationSize", "900"}};
}

// Print queues and their model names, as the printer manager reports them.
class FakeConnectedDevices : public FwlConnectedDevices {
public:
    std::map<std::string, std::string> queues;

    std::optional<std::vector<std::string>> registrationModelList() override {
        return printerModelList();
    }
    std::optional<std::vector<std::string>> printerModelList() override {
        if (queues.empty())
            return std::nullopt;
        std::vector<std::string> models;
        for (const auto& [queue, model] : queues)
            models.push_back(model);
        return models;
    }
    std::map<std::string, std::string> registrationPrinterInfo() override { return queues; }
    std::optional<std::string> ridWithModelName(const std::optional<std::string>&) override {
        return std::nullopt;
    }
};

// A system root with the installed updaters' folder and a settings file in log mode.
class FirmwareRoot {
public:
    FirmwareRoot() {
        platform::testing::writeText(
            layout().resolve("/Users/Shared/com.kavro.Fetchwell.plist"),
            platform::PropertyList::toXml(platform::Dictionary{{"LogModeKey", true}}));
    }

    platform::SystemLayout layout() const { return platform::SystemLayout(dir_.path()); }
    fs::path updaterFolder() const {
        return layout().resolve(FwlFirmwareUpdateInfoManager::kInstalledUpdaterFolder);
    }
    fs::path downloadFolder() const { return layout().resolve("/tmp/KavroFetchwellTmp"); }

    // An installed updater folder: its application (unless without) and "kfu" archives.
    fs::path installUpdater(const std::string& folderName,
                            const std::vector<std::pair<std::string, std::string>>& kfuFiles,
                            bool withApplication = true) const {
        const fs::path folder = updaterFolder() / folderName;
        fs::create_directories(folder);
        if (withApplication)
            fs::create_directories(folder / (folderName + " Updater.app/Contents"));
        for (const auto& [name, bytes] : kfuFiles)
            platform::testing::writeText(folder / name, bytes);
        return folder;
    }
    // The usual updater: an application and one "kfu" whose RCX carries the version.
    fs::path installUpdaterWithVersion(const std::string& folderName,
                                       const std::string& version) const {
        return installUpdater(
            folderName, {{folderName + ".kfu",
                          ziptest::zip({ziptest::file(folderName + ".rcx", rcxFile(version))})}});
    }

private:
    platform::testing::TempDir dir_;
};

// Collects the log lines written while it lives.
class LogLines {
public:
    LogLines() {
        platform::Log::setSink([this](std::string_view line) {
            const std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { platform::Log::setSink({}); }

    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace firmwaretest
