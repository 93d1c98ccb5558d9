#pragma once

#include <filesystem>
#include <optional>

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

private:
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> dataHome_;
    std::optional<std::filesystem::path> configHome_;
};

} // namespace platform
