/*
 * Keeps usage counters in one in-memory dictionary, filled from the counter file at construction
 * and saved only when writeLogData is called. Loading passes the dictionary through ALDM_Validate,
 * which records the running version and makes sure the download counts are a dictionary. Counting
 * then changes memory alone, and the summary functions turn the current state into text. One
 * recursive lock guards the dictionary, because appletLogData calls logLine while it already holds
 * it. Stored values can have any type, so the code that reads them checks the type and falls back
 * to 0 or "0".
 */
#include "navigator/devices/FwlAppletLogDataManager.h"

#include "core/store/PersistentDocument.h"
#include "navigator/devices/AppletBase64Utility.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "navigator/workflow/NSStringExtension.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/LogFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace navigator {

namespace {

using platform::Dictionary;
using platform::Value;

// The counter held by a value; a missing value or one that is not a number counts as 0.
std::uint32_t counterValue(const Value* value) {
    if (!value || !value->isNumber()) {
        return 0;
    }
    const std::int64_t number = value->integerValue();
    if (number <= 0) {
        return 0;
    }
    // The limit is applied before the cast, which would otherwise wrap: 4294967296 becomes
    // 4294967295 here and not 0.
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(number, FwlAppletLogDataManager::kCounterLimit));
}

// Builds a new value and leaves the dictionary alone, so the caller must store it. A missing
// counter becomes 1, and one at the limit stays there, as adding 1 would wrap it to 0.
Value incremented(const Value* value) {
    const std::uint32_t count = counterValue(value);
    return Value(static_cast<long long>(
        count == FwlAppletLogDataManager::kCounterLimit ? count : count + 1));
}

// The pointer leads into the dictionary itself, so use it before the entry is replaced or removed.
const Value* lookup(const Dictionary& dictionary, std::string_view key) {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

// One value of the log line: text as it is, a number as a signed 32-bit decimal, else "0".
std::string logField(const Value* value) {
    if (value && value->isString()) {
        return *value->asString();
    }
    if (value && value->isNumber()) {
        return std::to_string(value->intValue());
    }
    return "0";
}

// The download counts as "name,count" pairs joined by ","; "0" when they are not a dictionary.
std::string downloadField(const Value* value) {
    if (!value || !value->isDictionary()) {
        return "0";
    }
    // An empty dictionary gives an empty field and not "0", so a log line without downloads ends
    // in a comma.
    std::string field;
    for (const auto& [name, count] : *value->asDictionary()) {
        if (!field.empty()) {
            field += ',';
        }
        field += name + ',' + platform::logText(count);
    }
    return field;
}

// A counter file that is there but gives no counters would be replaced by the next write.
bool holdsLostCounters(const std::filesystem::path& path, const FwlError& error) {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link at this path is not taken for a
    // counter file. A missing file or a failed query also gives false, and loading then starts
    // from empty counters without a log entry.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
        return false;
    }
    // These two codes are left out because an empty text or path has no counters to preserve.
    return error.code != AppletBase64Utility::kErrorEmptyText &&
           error.code != AppletBase64Utility::kErrorEmptyPath;
}

// A "reason" string supplied with the error wins over the fixed wording; the code is consulted
// only when there is none.
std::string failureReason(const FwlError& error) {
    if (error.userInfo) {
        if (const auto it = error.userInfo->find("reason");
            it != error.userInfo->end() && it->second.isString()) {
            return *it->second.asString();
        }
    }
    switch (error.code) {
    case AppletBase64Utility::kErrorUnreadable:
        return "unreadable";
    case AppletBase64Utility::kErrorNotPropertyList:
        return "not a property list";
    case AppletBase64Utility::kErrorNotDictionary:
        return "not a dictionary";
    default:
        return "not Base64 text";
    }
}

std::optional<std::string> infoString(const char* key) {
    const auto value = platform::Bundle::main().objectForInfoDictionaryKey(key);
    // An empty string is treated like a missing key, so the code that uses it sees either real
    // text or nothing.
    if (value && value->isString() && !value->asString()->empty()) {
        return *value->asString();
    }
    return std::nullopt;
}

} // namespace

FwlAppletLogDataManager::Configuration FwlAppletLogDataManager::Configuration::fromMainBundle() {
    return Configuration{platform::SystemLayout(), infoString("CFBundleIdentifier"),
                         infoString("CFBundleShortVersionString")};
}

FwlAppletLogDataManager::FwlAppletLogDataManager()
    : FwlAppletLogDataManager(Configuration::fromMainBundle()) {}

FwlAppletLogDataManager::FwlAppletLogDataManager(Configuration configuration)
    : configuration_(std::move(configuration)) {
    // The lock and the dictionary are already constructed when the body runs, which loadLogdata
    // depends on.
    loadLogdata();
}

std::optional<std::filesystem::path> FwlAppletLogDataManager::logFilePath() const {
    const auto& identifier = configuration_.bundleIdentifier;
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    // The identifier names both the folder and the file: "a.b" gives "/var/tmp/a.b/a.b.plist"
    // under the layout's root.
    return configuration_.layout.resolve(std::string(kLogFolder) + "/" + *identifier) /
           (*identifier + ".plist");
}

// Works on a local dictionary and installs it only at the end. A second call therefore replaces
// the counters in memory, and counts not yet written are lost.
void FwlAppletLogDataManager::loadLogdata() {
    std::lock_guard lock(pthread_mutex);
    Dictionary dictionary;
    if (const auto path = logFilePath()) {
        FwlError error;
        if (auto stored = AppletBase64Utility::decodeDictionaryFromFilePath(*path, &error)) {
            dictionary = std::move(*stored);
        } else if (holdsLostCounters(*path, error)) {
            // Keep what was there for a later look instead of writing over it.
            const auto aside = store::setAsideUnreadableFile(*path);
            platform::Log::write(platform::formatLog(
                "Usage log: the counter file %@ could not be read (%@); %@, counting starts "
                "afresh",
                path->string(), failureReason(error),
                aside ? "set aside as " + aside->string()
                      : std::string("it could not be set aside")));
        }
    }
    // Runs for a fresh dictionary too, so the version and download entries exist even when no file
    // was read.
    ALDM_Validate(dictionary);
    mutableDictionary_LogInfo = std::move(dictionary);
}

void FwlAppletLogDataManager::ALDM_Validate(Dictionary& dictionary) const {
    if (const auto& version = configuration_.version) {
        // try_emplace leaves an existing entry alone, so the first recorded version survives later
        // updates.
        dictionary.try_emplace(std::string(kFirstTimeVersionKey), *version);
        const Value* previous = lookup(dictionary, kFXVersionKey);
        // The stored version has to be compared before it is overwritten below. With an empty
        // dictionary and version "1.0" there is no previous version, so no update is counted and
        // "1.0" becomes both the first and the current version. When the comparison is not below 0
        // the count stays, but the running version is still stored.
        if (previous && previous->isString() &&
            NSStringExtension::compareWithVersionString(*previous->asString(), *version) < 0) {
            const Value count = incremented(lookup(dictionary, kFXUpdateCountKey));
            dictionary.insert_or_assign(std::string(kFXUpdateCountKey), count);
        }
        dictionary.insert_or_assign(std::string(kFXVersionKey), *version);
    }
    const Value* downloads = lookup(dictionary, kApplicationDLCountKey);
    if (!downloads || !downloads->isDictionary()) {
        dictionary.insert_or_assign(std::string(kApplicationDLCountKey), Dictionary{});
    }
}

bool FwlAppletLogDataManager::writeLogData() {
    // Held during the file work as well, so a thread that counts a download waits until the write
    // is done.
    std::lock_guard lock(pthread_mutex);
    const auto path = logFilePath();
    if (!path) {
        return false;
    }
    const std::filesystem::path folder = path->parent_path();
    std::error_code ec;
    // The link itself is examined, so a symbolic link in the folder's place counts as existing and
    // no folder is made.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
        const Dictionary attributes{
            {std::string(NSFileManagerExtension::kFilePosixPermissions),
             static_cast<int>(kFolderPermissions)},
            {std::string(NSFileManagerExtension::kFileOwnerAccountName), "owner"},
            {std::string(NSFileManagerExtension::kFileGroupOwnerAccountName), "wheel"},
        };
        const Dictionary option{{std::string(NSFileManagerExtension::kAttributesKey), attributes}};
        if (!NSFileManagerExtension::createDirectoryAtPath(folder, option)) {
            return false;
        }
    }
    if (!AppletBase64Utility::encodeDictionary(mutableDictionary_LogInfo, *path)) {
        return false;
    }
    // The outcome is not part of the answer: true means the file was written, whether or not its
    // permissions could be changed.
    setSharedFilePermissions(*path);
    return true;
}

std::string FwlAppletLogDataManager::logLine() const {
    std::lock_guard lock(pthread_mutex);
    const Dictionary& info = mutableDictionary_LogInfo;
    // The field order is fixed and absent values still take a place as "0". With 3 starts, version
    // "1.3", first version "1.0", one update and no downloads the line is "3,1.3,1.0,1,".
    return logField(lookup(info, kLaunchCountKey)) + ',' + logField(lookup(info, kFXVersionKey)) +
           ',' + logField(lookup(info, kFirstTimeVersionKey)) + ',' +
           logField(lookup(info, kFXUpdateCountKey)) + ',' +
           downloadField(lookup(info, kApplicationDLCountKey));
}

Dictionary FwlAppletLogDataManager::appletLogData() const {
    std::lock_guard lock(pthread_mutex);
    const Value* launchCount = lookup(mutableDictionary_LogInfo, kLaunchCountKey);
    // The empty result tells writeLogInformation that there is no summary to hand out.
    if (!launchCount) {
        return {};
    }
    return Dictionary{
        {std::string(kLogDataKey), logLine()},
        {std::string(kVersionKey), std::string(kSummaryVersion)},
        {std::string(kLaunchCountKey), *launchCount},
    };
}

void FwlAppletLogDataManager::setObject(const Value& value, const std::string& key) {
    std::lock_guard lock(pthread_mutex);
    if (key.empty() || value.isNull()) {
        return;
    }
    // The value is stored without a type check and may replace a counter or the download
    // dictionary; the counting functions cope with that by starting again from 0 or from an empty
    // dictionary.
    mutableDictionary_LogInfo.insert_or_assign(key, value);
}

void FwlAppletLogDataManager::countupForKey(const std::string& key) {
    std::lock_guard lock(pthread_mutex);
    if (key.empty()) {
        return;
    }
    const Value count = incremented(lookup(mutableDictionary_LogInfo, key));
    mutableDictionary_LogInfo.insert_or_assign(key, count);
}

void FwlAppletLogDataManager::countupApplciationDownloadCount(
    const std::string& uniqueSoftwareName) {
    std::lock_guard lock(pthread_mutex);
    if (uniqueSoftwareName.empty()) {
        return;
    }
    // The subscript creates the entry when it is missing, and the check below turns that or any
    // value of another type into an empty dictionary. The references point into the stored data,
    // so the new count needs no copying back.
    Value& downloads = mutableDictionary_LogInfo[std::string(kApplicationDLCountKey)];
    if (!downloads.isDictionary()) {
        downloads = Dictionary{};
    }
    Dictionary& counts = *downloads.asDictionary();
    const Value count = incremented(lookup(counts, uniqueSoftwareName));
    counts.insert_or_assign(uniqueSoftwareName, count);
}

Dictionary FwlAppletLogDataManager::logInfo() const {
    std::lock_guard lock(pthread_mutex);
    return mutableDictionary_LogInfo;
}

// Opens the file first and then checks and changes it through the descriptor, so both steps
// concern the same file even if the path is replaced in between. O_NOFOLLOW makes the open fail on
// a symbolic link, and O_NONBLOCK keeps it from waiting on a pipe.
bool FwlAppletLogDataManager::setSharedFilePermissions(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file may allow writing but not reading; either kind of descriptor serves for the calls
    // below.
    if (fd < 0 && errno == EACCES) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    // A link count above 1 means the same file has another name elsewhere, whose permissions would
    // change too, so such a file is left alone.
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && status.st_nlink == 1;
    // fchmod is not subject to the process's umask, so the file gets exactly these permission
    // bits.
    const bool changed = ours && ::fchmod(fd, kFilePermissions) == 0;
    ::close(fd);
    return changed;
}

} // namespace navigator
