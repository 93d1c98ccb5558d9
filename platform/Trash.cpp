#include "platform/Trash.h"

#include "platform/Log.h"
#include "platform/LogFormat.h"
#include "platform/PercentEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Enough for any real Trash; stops the search for a free name on a folder that is full of
// our candidates or that answers every probe with an error.
constexpr int kMaxNameAttempts = 10000;

void logFailure(std::string_view what, const fs::path& path, int error) {
    Log::write(formatLog("Trash: %@ %@: %@", what, path.string(), std::strerror(error)));
}

// The path as the Trash info file stores it: every byte that is not unreserved in a URL
// (RFC 2396) and not "/" is percent-encoded.
std::string percentEncodedPath(const std::string& path) {
    return percentEncoded(path, "/-_.!~*'()");
}

// YYYY-MM-DDThh:mm:ss in local time.
std::string deletionDateText(const Date& date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return "1970-01-01T00:00:00";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Makes the folder and its missing parents with mode 0700.
bool makeFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        logFailure("not a folder", folder, ENOTDIR);
        return false;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !makeFolder(folder.parent_path())) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        logFailure("cannot make folder", folder, errno);
        return false;
    }
    return true;
}

// The n-th name tried for a file: its own name first, then "name.2.ext", "name.3.ext", ...
std::string candidateName(const fs::path& name, int attempt) {
    if (attempt == 1) {
        return name.string();
    }
    return name.stem().string() + "." + std::to_string(attempt) + name.extension().string();
}

bool pathExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0;
}

// moveAcrossFileSystems's answer when the copy is complete but the original is not all gone.
constexpr int kCopyKept = -1;

// Renames without replacing anything at the destination. Answers 0 or an errno value.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot refuse to replace; the name was checked free just before.
    if (pathExists(to)) {
        return EEXIST;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A move to another file system: copy (folders with their contents, links as links), then
// remove the original. Answers 0, an errno value or kCopyKept. A failed copy leaves nothing behind
// at the destination; a copy whose original cannot be removed completely is kept when the original
// is a folder (part of it may be gone already, so the copy is the only whole one), else removed
// again.
int moveAcrossFileSystems(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (ec) {
        return ec.value();
    }
    // Each branch makes the destination only when it is free, so an error before the copy
    // is complete leaves anything that stood there alone.
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
        if (ec) {
            return ec.value();
        }
    } else if (fs::is_regular_file(status)) {
        if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
            if (ec.value() != EEXIST) {
                std::error_code ignored;
                fs::remove(to, ignored);
            }
            return ec ? ec.value() : EIO;
        }
    } else if (fs::is_directory(status)) {
        if (::mkdir(to.c_str(), 0700) != 0) {
            return errno;
        }
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) {
            fs::permissions(to, status.permissions(), ec);
        }
        if (ec) {
            std::error_code ignored;
            fs::remove_all(to, ignored);
            return ec.value();
        }
    } else {
        return EXDEV; // devices, sockets and pipes are not copied
    }

    if (fs::is_directory(status)) {
        fs::remove_all(from, ec);
        if (ec) {
            logFailure("kept the copy in the Trash; could not remove all of", from, ec.value());
            return kCopyKept;
        }
        return 0;
    }
    if (!fs::remove(from, ec) || ec) {
        std::error_code ignored;
        fs::remove(to, ignored);
        return ec ? ec.value() : ENOENT;
    }
    return 0;
}

// The absolute path of the file to trash; nothing (logged) when it names no entry that can be
// moved.
std::optional<fs::path> trashableOriginal(const fs::path& file) {
    std::error_code ec;
    fs::path original = fs::absolute(file, ec).lexically_normal();
    if (ec) {
        logFailure("cannot resolve", file, ec.value());
        return std::nullopt;
    }
    if (!original.has_filename() && original.has_relative_path()) {
        original = original.parent_path(); // "folder/" names the folder itself
    }
    if (!original.has_filename() || original.filename() == "." || original.filename() == "..") {
        logFailure("cannot move", file, EINVAL);
        return std::nullopt;
    }
    if (!pathExists(original)) {
        logFailure("cannot move", original, ENOENT);
        return std::nullopt;
    }
    return original;
}

std::string trashInfoText(const fs::path& original, const Date& deletionDate) {
    return "[Trash Info]\nPath=" + percentEncodedPath(original.string()) +
           "\nDeletionDate=" + deletionDateText(deletionDate) + "\n";
}

// What came of one name tried in the Trash.
enum class Attempt { Done, NameTaken, Failed };

// Makes the info file exclusively, which reserves its name against other programs that trash at
// the same time, and writes the text into it. Failures are logged.
Attempt reserveName(const fs::path& infoFile, const std::string& info) {
    const int fd =
        ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return Attempt::NameTaken;
        }
        logFailure("cannot write", infoFile, errno);
        return Attempt::Failed;
    }
    const bool written = writeAll(fd, info);
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(infoFile.c_str());
        logFailure("cannot write", infoFile, writeError);
        return Attempt::Failed;
    }
    return Attempt::Done;
}

// Moves the original to the reserved name; the reservation is given back unless a copy that
// it describes stays in the Trash. Failures are logged.
Attempt moveToReservedName(const fs::path& original, const fs::path& target,
                           const fs::path& infoFile) {
    int error = renameNoReplace(original, target);
    if (error == EXDEV) {
        error = moveAcrossFileSystems(original, target);
    }
    if (error == 0) {
        return Attempt::Done;
    }
    if (error == kCopyKept) {
        return Attempt::Failed; // the info file describes the copy that stays in the Trash
    }
    ::unlink(infoFile.c_str());
    if (error == EEXIST) {
        return Attempt::NameTaken; // the name was taken in the meantime
    }
    logFailure("cannot move", original, error);
    return Attempt::Failed;
}

} // namespace

std::optional<fs::path> moveToTrash(const fs::path& file, const UserFolders& folders,
                                    Date deletionDate) {
    const auto trash = folders.trash();
    if (!trash) {
        Log::write(formatLog("Trash: no Trash folder for %@ (home folder unknown)", file.string()));
        return std::nullopt;
    }
    const auto original = trashableOriginal(file);
    if (!original) {
        return std::nullopt;
    }
    const fs::path filesFolder = *trash / "files";
    const fs::path infoFolder = *trash / "info";
    if (!makeFolder(filesFolder) || !makeFolder(infoFolder)) {
        return std::nullopt;
    }

    const std::string info = trashInfoText(*original, deletionDate);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name = candidateName(original->filename(), attempt);
        const fs::path target = filesFolder / name;
        const fs::path infoFile = infoFolder / (name + ".trashinfo");
        if (pathExists(target)) {
            continue;
        }
        const Attempt reserved = reserveName(infoFile, info);
        if (reserved == Attempt::NameTaken) {
            continue;
        }
        if (reserved == Attempt::Failed) {
            return std::nullopt;
        }
        const Attempt moved = moveToReservedName(*original, target, infoFile);
        if (moved == Attempt::Done) {
            return target;
        }
        if (moved == Attempt::Failed) {
            return std::nullopt;
        }
    }
    logFailure("no free name in the Trash for", *original, EEXIST);
    return std::nullopt;
}

} // namespace platform
