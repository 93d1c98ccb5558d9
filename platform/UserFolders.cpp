#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

std::optional<std::filesystem::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    // XDG paths must be absolute; relative ones are ignored.
    if (value != nullptr && value[0] == '/') {
        return std::filesystem::path(value);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> homeFolder() {
    if (auto home = environmentPath("HOME")) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

} // namespace

UserFolders::UserFolders() : home_(homeFolder()) {
    dataHome_ = environmentPath("XDG_DATA_HOME");
    if (!dataHome_ && home_) {
        dataHome_ = *home_ / ".local" / "share";
    }
    configHome_ = environmentPath("XDG_CONFIG_HOME");
    if (!configHome_ && home_) {
        configHome_ = *home_ / ".config";
    }
}

UserFolders::UserFolders(std::filesystem::path home, std::filesystem::path dataHome,
                         std::filesystem::path configHome)
    : home_(std::move(home)), dataHome_(std::move(dataHome)), configHome_(std::move(configHome)) {}

std::optional<std::filesystem::path> UserFolders::trash() const {
    if (!dataHome_) {
        return std::nullopt;
    }
    return *dataHome_ / "Trash";
}

std::optional<std::filesystem::path>
UserFolders::ensureApplicationSupportFolder(const std::string& name) const {
    if (!dataHome_) {
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(*dataHome_, ec)) {
        std::filesystem::create_directories(*dataHome_, ec);
        if (ec || !std::filesystem::is_directory(*dataHome_, ec)) {
            return std::nullopt;
        }
        std::filesystem::permissions(*dataHome_, std::filesystem::perms::owner_all, ec);
    }
    const std::filesystem::path path = *dataHome_ / name;
    if (std::filesystem::is_directory(path, ec)) {
        return path;
    }
    if (::mkdir(path.c_str(), 0777) == 0) {
        return path;
    }
    return std::nullopt;
}

} // namespace platform
