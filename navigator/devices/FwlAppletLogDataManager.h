#pragma once

#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The usage counters kept for the maker's research program, and their counter file
// "/var/tmp/<bundle identifier>/<bundle identifier>.plist" (under the system root). Loaded once
// at creation, changed in memory, written by writeLogData. Used from the main thread and from
// the threads that report finished downloads: every public operation holds the recursive lock
// for its whole run.
class FwlAppletLogDataManager {
public:
    static constexpr std::string_view kLaunchCountKey = "LaunchCount";
    static constexpr std::string_view kFXVersionKey = "FXVersion";
    static constexpr std::string_view kFirstTimeVersionKey = "FirstTimeVersion";
    static constexpr std::string_view kFXUpdateCountKey = "FXUpdateCount";
    static constexpr std::string_view kApplicationDLCountKey = "ApplicationDLCount";

    // Keys of the research summary.
    static constexpr std::string_view kLogDataKey = "LogData";
    static constexpr std::string_view kVersionKey = "Version";
    static constexpr std::string_view kSummaryVersion = "1.0.0";

    static constexpr std::string_view kLogFolder = "/var/tmp";
    // Counters never pass this value.
    static constexpr std::uint32_t kCounterLimit = 0xFFFFFFFFu;
    // Permissions of the usage-log files and of the counter file's folder when it is made.
    static constexpr unsigned kFilePermissions = 0666;
    static constexpr unsigned kFolderPermissions = 0777;

    // What the counters are kept for: the system root the paths resolve under, and the
    // navigator's bundle identifier and version ("CFBundleShortVersionString").
    struct Configuration {
        platform::SystemLayout layout;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> version;

        // The running navigator's bundle and the root of SUITE_ROOT.
        static Configuration fromMainBundle();
    };

    // Loads the counter file of the running navigator.
    FwlAppletLogDataManager();
    explicit FwlAppletLogDataManager(Configuration configuration);
    FwlAppletLogDataManager(const FwlAppletLogDataManager&) = delete;
    FwlAppletLogDataManager& operator=(const FwlAppletLogDataManager&) = delete;

    const Configuration& configuration() const { return configuration_; }

    // The counter file's path, or absent without a bundle identifier.
    std::optional<std::filesystem::path> logFilePath() const;

    // Reads the counter file (a file that does not decode is set aside under a new name and the
    // counters start afresh), then records the version of this start.
    void loadLogdata();
    // Writes the counter file, making its folder when missing; true when the file was written.
    bool writeLogData();

    // The research summary ("LogData", "Version", "LaunchCount"), or an empty dictionary while
    // there is no "LaunchCount".
    platform::Dictionary appletLogData() const;
    // The summary's log line: the launch count, both versions, the update count and the
    // download counts, joined by ",".
    std::string logLine() const;

    // Stores the value under the key; nothing for an empty key or a null value.
    void setObject(const platform::Value& value, const std::string& key);
    // The key's counter + 1, saturating; a missing or non-number value counts as 0.
    void countupForKey(const std::string& key);
    // The name's download counter + 1, saturating; nothing for an empty name.
    void countupApplciationDownloadCount(const std::string& uniqueSoftwareName);

    // A copy of the counter dictionary.
    platform::Dictionary logInfo() const;

    // Sets the permissions of a file just written by this process, without following a
    // symbolic link or touching a file someone else put there (the folders are shared).
    static bool setSharedFilePermissions(const std::filesystem::path& path);

private:
    void ALDM_Validate(platform::Dictionary& dictionary) const;

    Configuration configuration_;
    mutable std::recursive_mutex pthread_mutex;
    platform::Dictionary mutableDictionary_LogInfo;
};

} // namespace navigator
