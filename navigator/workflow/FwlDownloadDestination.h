#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Where a download may write: the download folder and one sub-folder per software, each a
// real folder of this user with no access for others (created with mkdir, never reached
// through a symbolic link), and a file name that cannot leave its sub-folder.
namespace FwlDownloadDestination {

// The domain of the errors below; the code is the errno value where there is one.
inline constexpr const char* kErrorDomain = "DownloadDestination";

// A folder opened for writing into: its descriptor (owned by the caller) and its path.
struct OpenFolder {
    int descriptor = -1;
    std::filesystem::path path;
};

// The file name a server suggested, reduced to a plain name in its folder: only what follows
// the last "/" (or "\"), without control characters, leading dots and surrounding spaces, at
// most 255 bytes (the extension kept). When nothing usable is left, the same for the fallback,
// and when that leaves nothing either, "download".
std::string safeFileName(std::string_view suggested, std::string_view fallback = {});

// The name of a software's sub-folder: the unique software name with "/", "\" and control
// characters made "_" and a leading dot made "_"; "_" when empty.
std::string subFolderName(std::string_view uniqueSoftwareName);

// Opens the folder at path, creating it (mode 0700) when missing; its parent folders are made
// with ordinary modes when missing. A symbolic link, something other than a folder, or a folder
// of another user is refused (the error says why); an own folder that others may enter is made
// owner-only.
platform::Result<OpenFolder> openOwnedFolder(const std::filesystem::path& path);

// The same for the entry `name` of an open folder (no parents are made).
platform::Result<OpenFolder> openOwnedSubFolder(const OpenFolder& parent, const std::string& name);

// Creates the file `name` in the open folder for writing (mode 0600), replacing a file or link
// there, never following one. The descriptor (owned by the caller), or the error.
platform::Result<int> createFile(const OpenFolder& folder, const std::string& name);

} // namespace FwlDownloadDestination

} // namespace navigator
