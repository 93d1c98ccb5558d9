#pragma once

#include "platform/NotificationCenter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop workspace: opening addresses and files with the user's chosen programs,
// starting applications from their application folders, and recycling files to the Trash.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens an address (http, https, file, ...) with the desktop's default program; answers
    // false when nothing could be started for it.
    virtual bool openURL(const std::string& url) = 0;
    // Starts the application whose folder (".app") is given, detached, with no arguments:
    // the program named by CFBundleExecutable in its Contents/MacOS. Answers false when it
    // could not be started.
    virtual bool launchApplication(const std::filesystem::path& applicationFolder) = 0;
    // Moves files to the user's Trash; answers the paths that were moved, in their new places.
    virtual std::vector<std::filesystem::path>
    recycleFiles(const std::vector<std::filesystem::path>& files) = 0;

    // Notices about the programs the workspace starts and watches (openWatched), posted on the
    // main thread, with user information under the keys below.
    static constexpr std::string_view kDidLaunchApplicationNotification =
        "NSWorkspaceDidLaunchApplicationNotification";
    static constexpr std::string_view kDidTerminateApplicationNotification =
        "NSWorkspaceDidTerminateApplicationNotification";
    // The path that was opened (an application folder or a file).
    static constexpr std::string_view kApplicationPathKey = "NSApplicationPath";
    // The application folder's CFBundleIdentifier, when it has one.
    static constexpr std::string_view kApplicationBundleIdentifierKey =
        "NSApplicationBundleIdentifier";
    static constexpr std::string_view kApplicationProcessIdentifierKey =
        "NSApplicationProcessIdentifier";

    // Opens an application folder (its program) or a file (with the desktop's default program)
    // as a child of this process, watched by its process id: the launch notice follows once it
    // runs and the terminate notice once it has ended. Answers the process id, or absent when
    // nothing could be started or this workspace cannot watch.
    virtual std::optional<long> openWatched(const std::filesystem::path& /*path*/) {
        return std::nullopt;
    }

    // Workspace notifications, posted on the main thread through the workspace's own centre
    // with the workspace as object: volumes mounted and unmounted (user information: the mount
    // point under kDevicePathKey).
    static constexpr std::string_view kDidMountNotification = "NSWorkspaceDidMountNotification";
    static constexpr std::string_view kDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
    static constexpr std::string_view kDevicePathKey = "NSDevicePath";
    virtual NotificationCenter& notificationCenter() { return notificationCenter_; }
    // Main thread: posts a did-mount (did-unmount) notification for every volume mounted
    // (unmounted) since the last look. The first look only takes note of what is mounted.
    virtual void noteMountChanges() {}

private:
    NotificationCenter notificationCenter_;
};

} // namespace platform
