/*
 * Replaces files through a temporary neighbour, reads them whole and clears away temporaries left
 * by interrupted saves. Writing and clearing both resolve symbolic links with the same function
 * and build the temporary name from the same prefix, so leftovers are looked for where a
 * link-following write made them. In a write the order is fixed: contents, permissions, flush,
 * close, rename, then a flush of the folder. Until the rename the target is untouched, and a
 * failure up to that point removes the temporary file.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace platform {

namespace {

Error errnoError(const std::string& what) {
    // Copied first, because strerror and the allocations for the message may change errno.
    const int code = errno;
    return Error{kAtomicFileDomain, code, what + ": " + std::strerror(code)};
}

// For link failures whose code does not come from errno: a fixed one such as ELOOP, or the value
// of a std::error_code.
Error linkError(int code, std::string message) {
    return Error{kAtomicFileDomain, code, std::move(message)};
}

// Symbolic links followed at most this often, as the kernel does.
constexpr int kMaxLinks = 40;

// With the prefix ".a.txt." (7 characters) the name ".a.txt.Ab12Cd" (13) matches, while
// ".a.txt.Ab12Cd7" is one too long.
bool isTemporaryNameOf(const std::string& name, const std::string& prefix) {
    // mkstemp's six characters are letters and digits.
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Writing and clearing share this prefix; if it changes, temporaries left under the old one are no
// longer recognised.
std::string temporaryPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".";
}

} // namespace

Result<std::filesystem::path> resolveSymbolicLinks(const std::filesystem::path& path) {
    std::filesystem::path resolved = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(resolved.c_str(), &info) != 0) {
            // links > 0 tells a link to nothing from a path that is itself missing: the second is
            // a file still to be made and is returned as it is.
            if (errno == ENOENT && links > 0) {
                return linkError(ENOENT, path.string() + " is a symbolic link to " +
                                             resolved.string() + ", which does not exist");
            }
            return resolved; // a missing file is made; other errors show when it is written
        }
        if (!S_ISLNK(info.st_mode)) {
            return resolved;
        }
        // links counts those already followed, so 40 in a row are accepted and a 41st gives ELOOP;
        // this is also what ends a loop of links.
        if (links == kMaxLinks) {
            return linkError(ELOOP, "too many levels of symbolic links at " + path.string());
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(resolved, ec);
        if (ec) {
            return linkError(ec.value(), "cannot read the symbolic link " + resolved.string() +
                                             ": " + ec.message());
        }
        // A relative target counts from the folder of the link: /etc/a pointing to ../srv/b
        // becomes /etc/../srv/b, and the next round looks at that.
        resolved = target.is_absolute() ? target : resolved.parent_path() / target;
    }
}

Result<void> writeFileAtomically(const std::filesystem::path& link, std::string_view contents,
                                 Links links) {
    // The lambda holds a view, not a copy; that is enough because the producer runs before this
    // call returns.
    return writeFileAtomically(
        link, [contents](const ContentSink& sink) { sink(contents); }, links);
}

Result<void> writeFileAtomically(const std::filesystem::path& link, const ContentProducer& produce,
                                 Links links) {
    // Through a symbolic link the link's target is replaced, in the target's folder, and the
    // link stays; a link to nothing is refused rather than replaced by a file.
    std::filesystem::path path = link;
    if (links == Links::Follow) {
        Result<std::filesystem::path> resolved = resolveSymbolicLinks(link);
        if (!resolved) {
            Error error = resolved.error();
            error.message += "; not replaced";
            return error;
        }
        path = std::move(resolved).value();
    }
    // The temporary file has to be in the target's folder, since rename cannot move a file across
    // file systems. A bare file name has no parent, hence ".".
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    // mkstemp writes the chosen name over the X characters in place, so pattern holds the real
    // path afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return errnoError("cannot create a temporary file in " + folder.string());
    }
    const std::string tempPath = pattern;
    // Usable while fd is open. The error comes in ready made, so close and unlink cannot disturb
    // the errno value it carries.
    auto fail = [&](Error error) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return error;
    };
    std::optional<Error> writeFailure;
    const ContentSink sink = [&](std::string_view piece) {
        const char* data = piece.data();
        std::size_t left = piece.size();
        // write may take less than it is given: of 10 bytes it may accept 4, and the next round
        // offers the other 6. An interrupted call is repeated. Once writeFailure is set the loop
        // is not entered for later pieces.
        while (left > 0 && !writeFailure) {
            const ssize_t written = ::write(fd, data, left);
            if (written < 0) {
                if (errno != EINTR) {
                    writeFailure = errnoError("cannot write " + tempPath);
                }
                continue;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    };
    // The producer is the caller's code and may throw; the descriptor and the temporary file are
    // released before the exception goes on.
    try {
        produce(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        throw;
    }
    // The sink returns nothing, so a producer cannot learn of a failed write; it shows here, after
    // the producer is done.
    if (writeFailure) {
        return fail(std::move(*writeFailure));
    }
    // Keep the permissions of the file being replaced; a new file gets 0644 (less the umask).
    struct stat old {};
    // mkstemp makes its file readable and writable by the owner alone, so the mode has to be set
    // explicitly before the rename.
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // The umask can be read only by setting it, so the old value is put back at once. With 027
        // a new file gets 0666 & ~027 = 0640.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (::fsync(fd) != 0) {
        return fail(errnoError("cannot flush " + tempPath));
    }
    // From here on fd must not be closed again, so failures remove the temporary file themselves
    // instead of using fail.
    if (::close(fd) != 0) {
        Error error = errnoError("cannot close " + tempPath);
        ::unlink(tempPath.c_str());
        return error;
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        Error error = errnoError("cannot rename " + tempPath + " to " + path.string());
        ::unlink(tempPath.c_str());
        return error;
    }
    // Flushing the folder makes the rename itself last through a crash. The new file is already in
    // place, so trouble here is not reported.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    // Cleared so that an open failure cannot pick up a code left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return errnoError("cannot open " + path.string());
    }
    std::ostringstream buffer;
    // For an empty file this sets the fail bit of buffer, not of in, so the result is an empty
    // string and no error.
    buffer << in.rdbuf();
    if (in.bad()) {
        return errnoError("cannot read " + path.string());
    }
    return std::move(buffer).str();
}

std::vector<std::filesystem::path> removeStaleTemporaryFiles(const std::filesystem::path& path,
                                                             std::chrono::seconds minimumAge) {
    std::vector<std::filesystem::path> removed;
    const Result<std::filesystem::path> resolved = resolveSymbolicLinks(path);
    if (!resolved) {
        return removed;
    }
    const std::filesystem::path& target = *resolved;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = temporaryPrefix(target);
    // The latest modification time that still counts as stale: with a minimum age of 60 seconds a
    // file written 30 seconds ago lies after it and is kept.
    const auto oldest = std::chrono::system_clock::now() - minimumAge;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends,
    // and what was removed so far is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path candidate = it->path();
        if (!isTemporaryNameOf(candidate.filename().string(), prefix)) {
            continue;
        }
        // Only plain files of this user that nobody has written to for a while: a save in
        // progress writes its file continuously.
        struct stat info {};
        // lstat looks at the entry itself, so a symbolic link with a matching name fails the plain
        // file test and stays.
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() ||
            std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) > oldest) {
            continue;
        }
        if (::unlink(candidate.c_str()) == 0) {
            removed.push_back(candidate);
        }
    }
    return removed;
}

} // namespace platform
