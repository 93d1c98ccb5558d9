#pragma once

#include "platform/Error.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes a whole file so that readers see either the old or the new content, never a mix:
// a temporary file in the same folder is written, flushed and fsync'ed, then renamed over
// the target, and the folder is fsync'ed. A path that is a symbolic link is followed: its
// target is replaced in the target's folder and the link stays; a link to nothing is refused.
// With Links::Replace the path itself is replaced and no link is followed (for files in folders
// that others can write to, where a planted link must never redirect the write).
// A failure is an error of kAtomicFileDomain, with the errno value as its code where there is
// one; the file is then as it was.
inline constexpr const char* kAtomicFileDomain = "AtomicFile";
enum class Links { Follow, Replace };
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                 Links links = Links::Follow);

// The same with the contents handed over in pieces, for contents too large to hold twice:
// `produce` is called once, with a sink that writes each piece it is given to the temporary
// file. After a piece that cannot be written the rest are dropped and the write fails.
using ContentSink = std::function<void(std::string_view piece)>;
using ContentProducer = std::function<void(const ContentSink& sink)>;
Result<void> writeFileAtomically(const std::filesystem::path& path, const ContentProducer& produce,
                                 Links links = Links::Follow);

// The path with its symbolic links followed (the path itself when it is no link or does not
// exist), else why it cannot be followed: a link to nothing, a loop of links, an unreadable
// link.
Result<std::filesystem::path> resolveSymbolicLinks(const std::filesystem::path& path);

// Removes the temporary files that writeFileAtomically left beside `path` (through its links)
// when a save was cut short: plain files of this user, named as it names them, unchanged for
// at least minimumAge. Answers the paths removed.
std::vector<std::filesystem::path> removeStaleTemporaryFiles(const std::filesystem::path& path,
                                                             std::chrono::seconds minimumAge);

// Reads a whole file; an error of kAtomicFileDomain (with the errno value) when it cannot be
// opened or read.
Result<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace platform
