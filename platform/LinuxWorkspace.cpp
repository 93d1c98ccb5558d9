/*
 * Starts programs, opens files and addresses through xdg-open, moves files to the trash and
 * reports mount changes. There are two ways to start a program: spawnDetached goes through a
 * short-lived intermediate child and keeps no tie to the result, while openWatched spawns a direct
 * child, because only a direct child can be waited for. For a watched child, a launch notice is
 * posted first and a thread then waits for the end to post the terminate notice. watchMutex_
 * guards the notice targets and the list of threads, and the destructor joins those threads.
 */
#include "platform/LinuxWorkspace.h"

#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"
#include "platform/MountTable.h"
#include "platform/NotificationCenter.h"
#include "platform/SpawnDefaults.h"
#include "platform/Trash.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// A program started in a session of its own with the standard streams on the null device.
// Everything the spawn needs is prepared beforehand: spawnDetached spawns from an intermediate
// child, which after the fork may only make async-signal-safe calls (plus the spawn itself),
// so nothing is allocated there.
class DetachedSpawn {
public:
    // argv_ holds raw pointers into program_ and arguments_, so it is built from the members, not
    // from the parameters, and neither may change afterwards. For program "/bin/a" and arguments
    // {"x"} it becomes "/bin/a", "x", null; posix_spawn finds the end of the list by that null.
    DetachedSpawn(const std::string& program, const std::vector<std::string>& arguments)
        : program_(program), arguments_(arguments) {
        argv_.push_back(program_.data());
        for (std::string& argument : arguments_) {
            argv_.push_back(argument.data());
        }
        argv_.push_back(nullptr);
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributesOk_ = ::posix_spawnattr_init(&attributes_) == 0;
    }
    // Only what was successfully initialised may be destroyed, hence one flag for each of the two
    // objects.
    ~DetachedSpawn() {
        if (actionsOk_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributesOk_) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }
    // A copy's argv_ would still point into the strings of the source object.
    DetachedSpawn(const DetachedSpawn&) = delete;
    DetachedSpawn& operator=(const DetachedSpawn&) = delete;

    // 0 or an error number.
    int prepare() {
        if (!actionsOk_ || !attributesOk_) {
            return ENOMEM;
        }
        // Descriptors 0, 1 and 2 are opened on the null device in the child, so it doesn't use
        // this process's terminal or pipes. Each step runs only while rc is 0, so the first error
        // is the one returned.
        int rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        }
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        }
        if (rc == 0) {
            rc = setChildDefaults(&actions_, &attributes_, POSIX_SPAWN_SETSID);
        }
        return rc;
    }

    // 0 or the spawn's error number; the child's process id goes to pid.
    int spawn(pid_t& pid) {
        return ::posix_spawn(&pid, program_.c_str(), &actions_, &attributes_, argv_.data(),
                             environ);
    }

private:
    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsOk_ = false;
    bool attributesOk_ = false;
};

// The constant false lets a caller log and give up in one return statement.
bool failed(const std::filesystem::path& program, const std::string& why) {
    Log::write("Cannot start " + program.string() + ": " + why);
    return false;
}

// Programs receive their path and arguments as C strings, which end at the first NUL: "a\0b" would
// arrive as "a".
bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

bool spawnDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    if (path.empty() || hasNul(path)) {
        return failed(program, "no usable program path");
    }
    for (const std::string& argument : arguments) {
        if (hasNul(argument)) {
            return failed(program, "an argument contains a NUL byte");
        }
    }
    DetachedSpawn spawn(path, arguments);
    // Runs before the fork because it may allocate; the intermediate child then has only the spawn
    // itself left to do.
    if (const int rc = spawn.prepare(); rc != 0) {
        return failed(program, std::strerror(rc));
    }
    // The intermediate child reports the spawn's result through this pipe.
    int report[2];
    // Close-on-exec keeps both pipe ends out of the started program.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return failed(program, std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, since the close calls below may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return failed(program, std::strerror(error));
    }
    if (child == 0) {
        ::close(report[0]);
        pid_t pid = -1;
        // The result is sent as a raw int: for a program that doesn't exist, ENOENT (2) goes
        // through the pipe and the parent turns it into the log text. _exit then ends the child
        // without running exit handlers or flushing stdio buffers inherited from the parent.
        const int rc = spawn.spawn(pid);
        ssize_t ignored = ::write(report[1], &rc, sizeof rc);
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    int rc = 0;
    ssize_t got = -1;
    // The parent has closed its own write end, so if the child dies without writing, read returns
    // 0 instead of blocking forever. Only an interrupted read is repeated.
    do {
        got = ::read(report[0], &rc, sizeof rc);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    // Reaps the intermediate child on success and failure alike, before any result is judged, so
    // it never stays behind as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof rc)) {
        return failed(program, "the starting process ended without an answer");
    }
    if (rc != 0) {
        return failed(program, std::strerror(rc));
    }
    return true;
}

LinuxWorkspace::LinuxWorkspace() : LinuxWorkspace(UserFolders(), std::nullopt) {}

LinuxWorkspace::LinuxWorkspace(UserFolders folders, std::optional<std::string> searchPath)
    : folders_(std::move(folders)), searchPath_(std::move(searchPath)) {}

// Blocks until each watched program has ended. The list is swapped out first so that watchMutex_
// isn't held during that wait.
LinuxWorkspace::~LinuxWorkspace() {
    std::vector<std::thread> watchers;
    {
        std::lock_guard lock(watchMutex_);
        watchers.swap(watchers_);
    }
    for (std::thread& watcher : watchers) {
        watcher.join();
    }
}

// Both pointers change under one lock, so openWatched can't see a mixed pair. Watchers already
// running keep the pair they were started with.
void LinuxWorkspace::setProcessNotices(EventLoop* eventLoop,
                                       NotificationCenter* notificationCenter) {
    std::lock_guard lock(watchMutex_);
    eventLoop_ = eventLoop;
    notificationCenter_ = notificationCenter;
}

std::optional<long> LinuxWorkspace::openWatched(const std::filesystem::path& path) {
    EventLoop* loop = nullptr;
    NotificationCenter* center = nullptr;
    {
        std::lock_guard lock(watchMutex_);
        loop = eventLoop_;
        center = notificationCenter_;
    }
    if (!loop || !center) {
        Log::write("Cannot open " + path.string() + ": the workspace has nowhere to report it");
        return std::nullopt;
    }
    auto opening = openingOf(path);
    if (!opening) {
        return std::nullopt;
    }
    // Spawned directly from this process, without the intermediate child of spawnDetached, so that
    // waitpid in the watcher can wait for this pid.
    DetachedSpawn spawn(opening->program.string(), opening->arguments);
    pid_t pid = -1;
    int rc = spawn.prepare();
    if (rc == 0) {
        rc = spawn.spawn(pid);
    }
    if (rc != 0) {
        failed(opening->program, std::strerror(rc));
        return std::nullopt;
    }
    // Added before watchUntilEnd copies the dictionary, so the launch and terminate notices both
    // carry the process id.
    opening->info.emplace(std::string(kApplicationProcessIdentifierKey),
                          static_cast<std::int64_t>(pid));
    watchUntilEnd(pid, loop, center, opening->info);
    return static_cast<long>(pid);
}

std::optional<LinuxWorkspace::Opening>
LinuxWorkspace::openingOf(const std::filesystem::path& path) const {
    Opening opening;
    opening.info = Dictionary{{std::string(kApplicationPathKey), path.string()}};
    if (path.extension() == ".app") {
        const auto executable = applicationExecutable(path);
        if (!executable) {
            Log::write("Cannot open " + path.string() +
                       ": its information names no executable program in Contents/MacOS");
            return std::nullopt;
        }
        opening.program = *executable;
        // An identifier that is missing or not a string doesn't stop the opening; the notices then
        // simply lack that key.
        const auto identifier = Bundle(path).objectForInfoDictionaryKey("CFBundleIdentifier");
        if (identifier && identifier->isString()) {
            opening.info.emplace(std::string(kApplicationBundleIdentifierKey),
                                 *identifier->asString());
        }
        return opening;
    }
    const auto opener =
        searchPath_ ? findExecutable("xdg-open", *searchPath_) : findExecutable("xdg-open");
    if (!opener) {
        Log::write("Cannot open " + path.string() + ": xdg-open is not installed");
        return std::nullopt;
    }
    opening.program = *opener;
    // An absolute path can never be read as one of xdg-open's options.
    opening.arguments.push_back(std::filesystem::absolute(path).string());
    return opening;
}

void LinuxWorkspace::watchUntilEnd(long pid, EventLoop* loop, NotificationCenter* center,
                                   const Dictionary& info) {
    // Posted before the watcher thread exists, so even a program that ends at once has its launch
    // notice posted ahead of its terminate notice. The tasks capture info by value, because the
    // caller's dictionary is gone by the time they run, and they don't use the workspace itself.
    loop->post([center, info] {
        center->postNotification(std::string(kDidLaunchApplicationNotification), nullptr, info);
    });
    std::lock_guard lock(watchMutex_);
    // The thread stays in watchers_ after it finishes, until the destructor joins it; destroying a
    // joinable std::thread would terminate the process.
    watchers_.emplace_back([pid, loop, center, info] {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
        }
        loop->post([center, info] {
            center->postNotification(std::string(kDidTerminateApplicationNotification), nullptr,
                                     info);
        });
    });
}

bool LinuxWorkspace::openURL(const std::string& url) {
    // Must come before the url.front() check below, which is undefined on an empty string.
    if (url.empty()) {
        return false;
    }
    const auto opener =
        searchPath_ ? findExecutable("xdg-open", *searchPath_) : findExecutable("xdg-open");
    if (!opener) {
        Log::write("Cannot open " + url + ": xdg-open is not installed");
        return false;
    }
    // A leading "-" would be read as an option of xdg-open, not as the address.
    if (url.front() == '-') {
        Log::write("Cannot open " + url + ": not an address");
        return false;
    }
    return spawnDetached(*opener, {url});
}

std::optional<std::filesystem::path>
LinuxWorkspace::applicationExecutable(const std::filesystem::path& applicationFolder) {
    const Bundle bundle(applicationFolder);
    const auto name = bundle.objectForInfoDictionaryKey("CFBundleExecutable");
    if (!name || !name->isString()) {
        return std::nullopt;
    }
    // Refers into name, which therefore has to stay alive until the path is built.
    const std::string& text = *name->asString();
    // The name is one file in Contents/MacOS; anything else would leave that folder.
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
        hasNul(text)) {
        return std::nullopt;
    }
    const std::filesystem::path program = applicationFolder / "Contents" / "MacOS" / text;
    std::error_code ec;
    // The error_code overload answers false for a missing or unreadable file instead of throwing.
    // A regular file still needs execute permission for this user to count.
    if (!std::filesystem::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    return program;
}

bool LinuxWorkspace::launchApplication(const std::filesystem::path& applicationFolder) {
    const auto program = applicationExecutable(applicationFolder);
    if (!program) {
        Log::write("Cannot launch " + applicationFolder.string() +
                   ": its information names no executable program in Contents/MacOS");
        return false;
    }
    return spawnDetached(*program, {});
}

// The result holds the new places of the files that were moved, in input order. Files that could
// not be moved are left out, so positions need not match the input: if the second of three fails,
// two paths come back.
std::vector<std::filesystem::path>
LinuxWorkspace::recycleFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> moved;
    for (const auto& file : files) {
        if (auto place = moveToTrash(file, folders_)) {
            moved.push_back(std::move(*place));
        }
    }
    return moved;
}

} // namespace platform

namespace platform {

void LinuxWorkspace::noteMountChanges() {
    std::set<std::string> current = MountTable::mountPoints();
    // The first call has nothing to compare with, so it only records the mounts and posts nothing.
    if (knownMountPoints_) {
        // The loops walk a copy, so an observer that calls this method again can replace
        // knownMountPoints_ without breaking the iteration. With known {/a, /b} and current {/b,
        // /c}, the mount of /c is posted first, then the unmount of /a.
        const std::set<std::string> known = *knownMountPoints_;
        for (const std::string& point : current) {
            if (!known.contains(point)) {
                notificationCenter().postNotification(
                    std::string(kDidMountNotification), this,
                    Dictionary{{std::string(kDevicePathKey), point}});
            }
        }
        for (const std::string& point : known) {
            if (!current.contains(point)) {
                notificationCenter().postNotification(
                    std::string(kDidUnmountNotification), this,
                    Dictionary{{std::string(kDevicePathKey), point}});
            }
        }
    }
    // Becomes the baseline for the next call. This member isn't covered by watchMutex_, so calls
    // must not overlap on different threads.
    knownMountPoints_ = std::move(current);
}

} // namespace platform
