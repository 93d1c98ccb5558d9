#pragma once

#include "platform/ChildProcess.h"
#include "platform/UserDefaults.h"
#include "platform/UserFolders.h"
#include "platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace client {

// The per-user launch agent that starts the launcher on the client's schedule.
namespace LaunchAgent {

constexpr const char* kLabel = "com.halvane.VantleLauncher";
constexpr const char* kFolderName = "LaunchAgents";
constexpr const char* kFileName = "vantle.plist";
// The loader's path setting: the environment variable wins over the user default, which wins
// over the loader installed in the client's application folder.
constexpr const char* kLoaderPathEnvironment = "VANTLE_LAUNCHCTL";
constexpr const char* kLoaderPathDefaultsKey = "VantleLaunchctlPath";

// The local date and time fields the calendar schedule is taken from.
struct LocalTime {
    int minute = 0;     // 0-59
    int hour = 0;       // 0-23
    int weekday = 0;    // 0 = Sunday ... 6 = Saturday
    int dayOfMonth = 1; // 1-31
};

LocalTime localTimeNow();

// <bundle>/Contents/Resources/VantleLauncher.app/Contents/MacOS/vantle-launcher
std::filesystem::path launcherPath(const std::filesystem::path& clientBundlePath);
// <bundle>/Contents/MacOS/vantle-launchctl
std::filesystem::path installedLoaderPath(const std::filesystem::path& clientBundlePath);

// The loader to run: `environmentValue` (VANTLE_LAUNCHCTL) when set, else the user default
// "VantleLaunchctlPath", else the installed loader. Values that are not absolute paths are
// passed over, so the choice never depends on the current folder.
std::filesystem::path loaderPath(const std::filesystem::path& clientBundlePath,
                                 const platform::UserDefaults& defaults,
                                 std::optional<std::string> environmentValue);
// The same from this process's environment and the shared user defaults.
std::filesystem::path loaderPath(const std::filesystem::path& clientBundlePath);

// The launch-agent dictionary for the smallest check interval `interval` (seconds):
// "StartInterval" for 1..86399, otherwise a daily "StartCalendarInterval" at the given hour and
// minute, weekly (plus "Weekday") for exactly 604800, monthly (plus "Day", at most 28) above.
platform::Dictionary agentDictionary(std::int64_t interval,
                                     const std::filesystem::path& launcherExecutable,
                                     const LocalTime& now);

} // namespace LaunchAgent

// Writes the launch-agent file and has the loader replace the loaded agent with it.
class SelfScheduler {
public:
    using Clock = std::function<LaunchAgent::LocalTime()>;

    struct Outcome {
        // The file written; absent when the folder or the file could not be made.
        std::optional<std::filesystem::path> agentFile;
        // Exit statuses of the loader's "remove" and "load" runs; 0 for a run that did not start.
        int removeStatus = 0;
        int loadStatus = 0;
    };

    // clock: the local time to schedule from; the current local time when empty.
    SelfScheduler(platform::UserFolders folders, std::filesystem::path clientBundlePath,
                  std::filesystem::path loaderPath, platform::ProcessLauncher& launcher,
                  Clock clock = {});

    // Library/LaunchAgents/vantle.plist for the interval, then the loader with "remove" and the
    // label, then with "load" and the file, each waited for. A loader that cannot be started is
    // logged and passed over; its statuses are only logged. Without a Library folder, or when
    // the file cannot be written, the schedule is skipped and a log line says why. The caller
    // does not call this while the document's autoStop is set.
    Outcome schedule(std::int64_t minCheckInterval);

    // Library + "LaunchAgents"; absent without a Library folder.
    std::optional<std::filesystem::path> agentFolder() const;

private:
    int runLoader(const std::vector<std::string>& arguments, const char* failureFormat);

    platform::UserFolders folders_;
    std::filesystem::path clientBundlePath_;
    std::filesystem::path loaderPath_;
    platform::ProcessLauncher& launcher_;
    Clock clock_;
};

} // namespace client
