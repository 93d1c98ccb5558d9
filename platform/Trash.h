#pragma once

#include "platform/UserFolders.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>

namespace platform {

// Moves a file into the user's freedesktop Trash ($XDG_DATA_HOME/Trash): the file goes to
// Trash/files under a name not yet taken there, with a Trash/info/<name>.trashinfo that
// records its original absolute path and the deletion date. Answers the file's new path, or
// nothing (with a log line) when it could not be moved.
std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& file,
                                                 const UserFolders& folders,
                                                 Date deletionDate = Date::now());

} // namespace platform
