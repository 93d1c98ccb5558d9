#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace navigator {

// Reads a tar archive's table of contents (plain or compressed) before it is unpacked over
// the system root, and refuses one that could write outside it: an entry, or a hard link's
// target, that is an absolute path or has a ".." component. Answers why it is refused or
// cannot be read, or absent when every entry is fine.
std::optional<std::string> FwlTarArchiveRefusal(const std::filesystem::path& archive);

} // namespace navigator
