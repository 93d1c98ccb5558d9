#pragma once

#include "platform/UserFolders.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The workspace of a freedesktop session: addresses open through xdg-open, applications start
// from their application folders, files go to the freedesktop Trash. Programs are started
// detached (in a session of their own, not children of this process, so none is left behind
// as a zombie), with no shell, standard input and output on the null device.
class LinuxWorkspace final : public Workspace {
public:
    // The user's folders from the environment; xdg-open found on PATH.
    LinuxWorkspace();
    LinuxWorkspace(UserFolders folders, std::optional<std::string> searchPath);

    bool openURL(const std::string& url) override;
    bool launchApplication(const std::filesystem::path& applicationFolder) override;
    std::vector<std::filesystem::path>
    recycleFiles(const std::vector<std::filesystem::path>& files) override;

    // Compares the mount table (kernel mounts and the disk-image tool's stand-in mounts) with
    // the last look and posts the differences.
    void noteMountChanges() override;

    // The program an application folder names: Contents/MacOS/<CFBundleExecutable>, when the
    // name is a plain file name and the file is an executable regular file.
    static std::optional<std::filesystem::path>
    applicationExecutable(const std::filesystem::path& applicationFolder);

private:
    UserFolders folders_;
    std::optional<std::string> searchPath_;
    std::optional<std::set<std::string>> knownMountPoints_;
};

// Starts a program detached: a short-lived intermediate child starts it in a new session and
// ends, so the program is not this process's child. Answers false (with a log line) when it
// could not be started.
bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace platform
