/*
 * Turns a check interval in seconds into a launchd agent file in the user's Library folder, then
 * runs a loader program that swaps the loaded agent for the new one. The path and dictionary
 * helpers work from their arguments, while the clock and the environment are read in two small
 * functions, so the rest can be fed fixed values. SelfScheduler::schedule joins them in a fixed
 * order: folder, dictionary, file, "remove", "load". A failure before the file is written ends the
 * run, so the loader is not started for a file that was not renewed.
 */
#include "client/app/LaunchAgent.h"

#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace client {

namespace LaunchAgent {

namespace {

// One second less than a day: 86399 is still written as StartInterval, while 86400 gets a calendar
// entry.
constexpr std::int64_t kLongestInterval = 86399;
// Seven days of 86400 seconds. The tests against it are exact: 604799 gives a daily schedule,
// 604800 a weekly one and 604801 a monthly one.
constexpr std::int64_t kWeek = 604800;
// Every month has a 28th.
constexpr int kLatestDayOfMonth = 28;

// Unset, empty and relative texts all come back as "no path", so the caller moves on to its next
// source. The empty test has to come before front(), which is undefined on an empty string. A
// leading "~" is not expanded and so is passed over too.
std::optional<std::filesystem::path> absolutePath(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*text);
}

} // namespace

// localtime_r counts weekdays from Sunday as 0 and days of the month from 1, as LocalTime does, so
// the fields are copied without conversion.
LocalTime localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return LocalTime{tm.tm_min, tm.tm_hour, tm.tm_wday, tm.tm_mday};
}

std::filesystem::path launcherPath(const std::filesystem::path& clientBundlePath) {
    return clientBundlePath / "Contents" / "Resources" / "VantleLauncher.app" / "Contents" /
           "MacOS" / "vantle-launcher";
}

std::filesystem::path installedLoaderPath(const std::filesystem::path& clientBundlePath) {
    return clientBundlePath / "Contents" / "MacOS" / "vantle-launchctl";
}

std::filesystem::path loaderPath(const std::filesystem::path& clientBundlePath,
                                 const platform::UserDefaults& defaults,
                                 std::optional<std::string> environmentValue) {
    if (auto path = absolutePath(environmentValue)) {
        return *path;
    }
    if (auto path = absolutePath(defaults.stringForKey(kLoaderPathDefaultsKey))) {
        return *path;
    }
    return installedLoaderPath(clientBundlePath);
}

std::filesystem::path loaderPath(const std::filesystem::path& clientBundlePath) {
    // getenv gives null for an unset variable, and building a std::string from null is undefined,
    // so null becomes nullopt first.
    const char* env = std::getenv(kLoaderPathEnvironment);
    return loaderPath(clientBundlePath, platform::UserDefaults::standard(),
                      env ? std::optional<std::string>(env) : std::nullopt);
}

// Zero and negative intervals fail the range test below and end up with the daily calendar entry.
// For example, 3600 gives StartInterval 3600, while 0 at 14:05 gives Hour 14 and Minute 5.
platform::Dictionary agentDictionary(std::int64_t interval,
                                     const std::filesystem::path& launcherExecutable,
                                     const LocalTime& now) {
    platform::Dictionary agent{
        {"Label", platform::Value(kLabel)},
        {"OnDemand", platform::Value(true)},
        {"ProgramArguments",
         platform::Value(platform::Array{platform::Value(launcherExecutable.string()),
                                         platform::Value("-s"), platform::Value("-a")})},
    };
    if (interval >= 1 && interval <= kLongestInterval) {
        agent.emplace("StartInterval", platform::Value(static_cast<long long>(interval)));
        return agent;
    }
    platform::Dictionary calendar{
        {"Minute", platform::Value(now.minute)},
        {"Hour", platform::Value(now.hour)},
    };
    // launchd treats a missing calendar key as "any", so Minute and Hour alone mean every day.
    // Intervals from 86400 to 604799 add no key here and stay daily; 2592000 on the 31st adds Day
    // 28, and on the 12th Day 12.
    if (interval == kWeek) {
        calendar.emplace("Weekday", platform::Value(now.weekday));
    } else if (interval > kWeek) {
        calendar.emplace("Day", platform::Value(std::min(now.dayOfMonth, kLatestDayOfMonth)));
    }
    agent.emplace("StartCalendarInterval", platform::Value(std::move(calendar)));
    return agent;
}

} // namespace LaunchAgent

// The process launcher is kept by reference and must outlive this object. The loader path is
// settled here, so a later change to the environment or the defaults has no effect on it.
SelfScheduler::SelfScheduler(platform::UserFolders folders, std::filesystem::path clientBundlePath,
                             std::filesystem::path loaderPath, platform::ProcessLauncher& launcher,
                             Clock clock)
    : folders_(std::move(folders)), clientBundlePath_(std::move(clientBundlePath)),
      loaderPath_(std::move(loaderPath)), launcher_(launcher), clock_(std::move(clock)) {}

std::optional<std::filesystem::path> SelfScheduler::agentFolder() const {
    const auto library = folders_.library();
    if (!library) {
        return std::nullopt;
    }
    return *library / LaunchAgent::kFolderName;
}

// Early returns leave agentFile empty and both statuses 0. A caller therefore has to look at
// agentFile, not at the statuses, to learn whether a schedule was written.
SelfScheduler::Outcome SelfScheduler::schedule(std::int64_t minCheckInterval) {
    Outcome outcome;
    const auto folder = agentFolder();
    if (!folder) {
        platform::Log::write("No Library folder (home folder unknown); the launch agent is not "
                             "written and the schedule is unchanged.");
        return outcome;
    }
    // The error_code overloads report file system errors without throwing. An error from
    // is_directory only leads on to create_directories, whose own result then replaces it in ec.
    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec)) {
        std::filesystem::create_directories(*folder, ec);
        if (ec) {
            platform::Log::write("Cannot create the launch-agent folder " + folder->string() +
                                 ": " + ec.message() + "; the schedule is unchanged.");
            return outcome;
        }
    }

    const std::filesystem::path file = *folder / LaunchAgent::kFileName;
    const LaunchAgent::LocalTime now = clock_ ? clock_() : LaunchAgent::localTimeNow();
    const platform::Dictionary agent = LaunchAgent::agentDictionary(
        minCheckInterval, LaunchAgent::launcherPath(clientBundlePath_), now);
    if (const platform::Result<void> written =
            platform::PropertyList::writeFile(file, platform::Value(agent));
        !written) {
        // Loading whatever file is there would keep a schedule the user has changed.
        platform::Log::write("Cannot write the launch-agent file " + file.string() + ": " +
                             written.error().message + "; the schedule is unchanged.");
        return outcome;
    }
    outcome.agentFile = file;

    // The old agent is removed first because the new one carries the same label. The status is not
    // tested: on a first run there may be nothing to remove, and the load has to go ahead
    // regardless.
    outcome.removeStatus =
        runLoader({"remove", LaunchAgent::kLabel}, "Failed to unload Caught %@:%@");
    outcome.loadStatus = runLoader({"load", file.string()}, "Failed to load Caught %@:%@");
    DebugLog("The task completions statuses were %d and %d", outcome.removeStatus,
             outcome.loadStatus);
    return outcome;
}

// A loader that did not start yields 0, the same value as a successful exit. A wait error is only
// logged, and the termination status is returned as it stands.
int SelfScheduler::runLoader(const std::vector<std::string>& arguments, const char* failureFormat) {
    const platform::ProcessResult result = launcher_.run(loaderPath_, arguments);
    if (result.startError) {
        DebugLog(failureFormat, result.startError->domain, result.startError->message);
        return 0;
    }
    if (result.waitError) {
        DebugLog("%@", *result.waitError);
    }
    return result.terminationStatus;
}

} // namespace client
