#pragma once

#include "navigator/devices/FwlRCXDataModel.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The RCX file inside a zip archive: a server's RCX archive or an installed updater's "kfu"
// file. The archive is written as "rcxfile.zip" into a private work folder, listed first and
// refused whole when any entry is absolute, climbs out with "..", is a link leading out of the
// folder or is neither file, folder nor link, then unpacked beside itself; the first top-level
// entry named "*.rcx" (not beginning with ".") is read as an RCX file.
namespace FwlRCXArchive {

// Bounds of what one archive may unpack to.
inline constexpr std::uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;
inline constexpr std::size_t kMaxEntries = 10000;

inline constexpr std::string_view kArchiveFileName = "rcxfile.zip";

enum class Failure {
    None,
    NoWorkFolder, // the work folder is missing or the archive could not be written there
    NotAnArchive, // not a zip archive, or a damaged one
    UnsafeEntry,  // an entry that would leave the folder, or of a kind not unpacked
    TooLarge,     // beyond the bounds above
    UnpackFailed, // writing an entry failed
    NoRCXFile,    // no "*.rcx" at the top level
    InvalidRCX,   // the RCX file gives no data model
};

struct Result {
    std::optional<FwlRCXDataModel> model;
    Failure failure = Failure::None;
    // The entry or the reason, for the log.
    std::string detail;
};

// A new private folder (mode 0700) from the pattern "XXXXXXXX" inside parent, which is made
// when missing; absent when it cannot be made.
std::optional<std::filesystem::path> makeWorkFolder(const std::filesystem::path& parent);

// Writes the archive into the work folder, unpacks it there and reads its RCX file.
Result dataModelFromArchive(std::string_view archive, const std::filesystem::path& workFolder);

// The first entry that may not be unpacked into a folder, with why; absent when every entry
// may. Also checks the bounds. Failure::NotAnArchive for data that is no readable zip.
struct Check {
    Failure failure = Failure::None;
    std::string detail;
};
Check checkEntries(std::string_view archive);

// Unpacks the (checked) archive into the folder.
Check unpack(std::string_view archive, const std::filesystem::path& folder);

std::string_view failureText(Failure failure);

} // namespace FwlRCXArchive

} // namespace navigator
