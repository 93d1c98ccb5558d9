#pragma once

#include "platform/Workspace.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// A workspace that starts nothing: it records each request and answers as told (every open
// and launch succeeds, every file is "moved" into `trashFolder` under its own name, unless
// told otherwise).
class RecordingWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override {
        openedURLs.push_back(url);
        return openSucceeds;
    }
    bool launchApplication(const std::filesystem::path& applicationFolder) override {
        launchedApplications.push_back(applicationFolder);
        return launchSucceeds;
    }
    std::vector<std::filesystem::path>
    recycleFiles(const std::vector<std::filesystem::path>& files) override {
        std::vector<std::filesystem::path> moved;
        for (const auto& file : files) {
            recycledFiles.push_back(file);
            if (recycleSucceeds) {
                moved.push_back(trashFolder / file.filename());
            }
        }
        return moved;
    }
    // Records the path; answers the next process id unless told to fail, and calls onOpen
    // (where a test posts the launch and terminate notices it wants).
    std::optional<long> openWatched(const std::filesystem::path& path) override {
        watchedOpens.push_back(path);
        if (!watchSucceeds) {
            return std::nullopt;
        }
        const long pid = nextPid++;
        if (onOpenWatched) {
            onOpenWatched(path, pid);
        }
        return pid;
    }

    // Posts a did-mount notification for each mount point queued in mountsToAnnounce.
    void noteMountChanges() override {
        ++mountLooks;
        for (const auto& point : mountsToAnnounce) {
            notificationCenter().postNotification(std::string(kDidMountNotification), this,
                                                  Dictionary{{std::string(kDevicePathKey), point}});
        }
        mountsToAnnounce.clear();
    }

    bool openSucceeds = true;
    bool launchSucceeds = true;
    bool recycleSucceeds = true;
    bool watchSucceeds = true;
    long nextPid = 4242;
    std::function<void(const std::filesystem::path&, long)> onOpenWatched;
    std::filesystem::path trashFolder = "/trash";

    std::vector<std::string> openedURLs;
    std::vector<std::filesystem::path> launchedApplications;
    std::vector<std::filesystem::path> recycledFiles;
    std::vector<std::filesystem::path> watchedOpens;
    std::vector<std::string> mountsToAnnounce;
    int mountLooks = 0;
};

} // namespace platform::testing
