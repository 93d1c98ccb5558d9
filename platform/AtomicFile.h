#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes a whole file so that readers see either the old or the new content, never a mix:
// a temporary file in the same folder is written, flushed and fsync'ed, then renamed over
// the target, and the folder is fsync'ed. Answers an empty text on success, else the reason.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& path, std::string& contents);

} // namespace platform
