#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Owns every absolute path of the system: a path such as
// "/System/Library/CoreServices/SystemVersion.plist" is resolved under one root, "/" unless
// configured, so that tests and demos run against a fixture tree.
class SystemLayout {
public:
    // Root from the environment variable SUITE_ROOT, else "/".
    SystemLayout();
    explicit SystemLayout(std::filesystem::path root);

    static constexpr const char* kRootEnvironmentVariable = "SUITE_ROOT";

    const std::filesystem::path& root() const { return root_; }
    // The given absolute path resolved under the root.
    std::filesystem::path resolve(std::string_view absolutePath) const;

    static constexpr std::string_view kSystemVersionFile =
        "/System/Library/CoreServices/SystemVersion.plist";

private:
    std::filesystem::path root_;
};

} // namespace platform
