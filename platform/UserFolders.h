#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The user's folders on a freedesktop system: Application Support is $XDG_DATA_HOME
// (default ~/.local/share), Library is $XDG_CONFIG_HOME (default ~/.config), the Trash is
// $XDG_DATA_HOME/Trash. Each answer is absent when the home folder is unknown.
class UserFolders {
public:
    // From the environment (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME).
    UserFolders();
    UserFolders(std::filesystem::path home, std::filesystem::path dataHome,
                std::filesystem::path configHome);

    std::optional<std::filesystem::path> home() const { return home_; }
    std::optional<std::filesystem::path> applicationSupport() const { return dataHome_; }
    std::optional<std::filesystem::path> library() const { return configHome_; }
    std::optional<std::filesystem::path> trash() const;

    // The folder `name` inside Application Support, made when missing (default attributes,
    // no intermediates). Application Support itself always exists on the original desktop;
    // here $XDG_DATA_HOME may not yet, so it is made first, with its parents, mode 0700 as
    // the XDG base directory rules ask. Absent when either cannot be made or is not a folder.
    std::optional<std::filesystem::path>
    ensureApplicationSupportFolder(const std::string& name) const;

private:
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> dataHome_;
    std::optional<std::filesystem::path> configHome_;
};

} // namespace platform
