#pragma once

#include "platform/Workspace.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

// A desktop workspace that opens nothing: it records the addresses handed to it.
class RecordingWorkspace : public Workspace {
public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool launchApplication(const std::filesystem::path& /*folder*/) override { return false; }
    std::vector<std::filesystem::path>
    recycleFiles(const std::vector<std::filesystem::path>& /*files*/) override {
        return {};
    }

    std::vector<std::string> opened;
};

} // namespace platform::testing
