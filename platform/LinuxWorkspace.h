#pragma once

#include "platform/UserFolders.h"
#include "platform/Value.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class EventLoop;
class NotificationCenter;

// The workspace of a freedesktop session: addresses open through xdg-open, applications start
// from their application folders, files go to the freedesktop Trash. Programs are started
// detached (in a session of their own, not children of this process, so none is left behind
// as a zombie), with no shell, standard input and output on the null device.
class LinuxWorkspace final : public Workspace {
public:
    // The user's folders from the environment; xdg-open found on PATH.
    LinuxWorkspace();
    LinuxWorkspace(UserFolders folders, std::optional<std::string> searchPath);
    // Waits for the watchers of the programs it started (see openWatched).
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    // Where the launch and terminate notices of watched programs go: posted through the
    // centre on the loop's main thread. Without them openWatched starts nothing. Both must
    // outlive the workspace.
    void setProcessNotices(EventLoop* eventLoop, NotificationCenter* notificationCenter);

    bool openURL(const std::string& url) override;
    bool launchApplication(const std::filesystem::path& applicationFolder) override;
    std::vector<std::filesystem::path>
    recycleFiles(const std::vector<std::filesystem::path>& files) override;
    // Application folders run their program, files open through xdg-open; the child runs in a
    // session of its own with the standard streams on the null device, and one watcher thread
    // per child waits for its end.
    std::optional<long> openWatched(const std::filesystem::path& path) override;

    // Compares the mount table (kernel mounts and the disk-image tool's stand-in mounts) with
    // the last look and posts the differences.
    void noteMountChanges() override;

    // The program an application folder names: Contents/MacOS/<CFBundleExecutable>, when the
    // name is a plain file name and the file is an executable regular file.
    static std::optional<std::filesystem::path>
    applicationExecutable(const std::filesystem::path& applicationFolder);

private:
    // What opening a path starts: the program, its arguments, and the notices' information.
    struct Opening {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        Dictionary info;
    };
    // An application folder's program, else xdg-open with the path; nothing (logged) when
    // there is none.
    std::optional<Opening> openingOf(const std::filesystem::path& path) const;
    // Posts the launch notice, and the terminate notice from a watcher thread once the child
    // has ended.
    void watchUntilEnd(long pid, EventLoop* loop, NotificationCenter* center,
                       const Dictionary& info);

    UserFolders folders_;
    std::optional<std::string> searchPath_;
    std::mutex watchMutex_;
    EventLoop* eventLoop_ = nullptr;
    NotificationCenter* notificationCenter_ = nullptr;
    std::vector<std::thread> watchers_;
    std::optional<std::set<std::string>> knownMountPoints_;
};

// Starts a program detached: a short-lived intermediate child starts it in a new session and
// ends, so the program is not this process's child. Answers false (with a log line) when it
// could not be started.
bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace platform
