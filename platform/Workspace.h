#pragma once

#include <filesystem>
#include <string>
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
};

} // namespace platform
