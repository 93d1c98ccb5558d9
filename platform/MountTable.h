#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {

// The volumes mounted for this process: the kernel's mount table (/proc/self/mountinfo) and
// the disk images that the disk-image tool stood in for by unpacking them read-only into a
// private folder (no kernel mount), one sub-folder of standInVolumesFolder() each.
namespace MountTable {

// Overrides the stand-in folder (tests); otherwise $XDG_RUNTIME_DIR/fetchwell-hdiutil, else
// /tmp/fetchwell-hdiutil-<uid>.
inline constexpr const char* kStateFolderVariable = "FETCHWELL_HDIUTIL_STATE_DIR";

std::filesystem::path stateFolder();
// <state folder>/volumes: each entry is one stand-in mount point.
std::filesystem::path standInVolumesFolder();

// Every mount point, kernel and stand-in.
std::set<std::string> mountPoints();

// The kernel mount points of a mountinfo text (octal escapes such as "\\040" decoded).
std::set<std::string> mountPointsOfMountInfo(std::string_view mountInfo);
// The mounted source (a device) of a kernel mount point, when it is one.
std::optional<std::string> sourceOfMountPoint(const std::string& mountPoint);

} // namespace MountTable

} // namespace platform
