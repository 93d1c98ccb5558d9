/*
 * Prepares names, folders and files for downloads. safeFileName and subFolderName turn outside
 * text into a single path component. The folder functions create or open a directory, check its
 * type, owner and mode, and return an open descriptor with its path; createFile then makes the
 * file relative to that descriptor. Because the checks and later steps use the open descriptor
 * instead of looking the path up again, they keep referring to the same folder even if its path is
 * changed meanwhile.
 */
#include "navigator/workflow/FwlDownloadDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace navigator {

namespace FwlDownloadDestination {

namespace {

constexpr std::size_t kNameMax = 255;

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

std::string reduced(std::string_view text) {
    const std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        text.remove_prefix(slash + 1);
    }
    std::string name;
    for (const char c : text) {
        if (!isControl(static_cast<unsigned char>(c))) {
            name.push_back(c);
        }
    }
    std::size_t begin = 0;
    while (begin < name.size() && (name[begin] == '.' || name[begin] == ' ')) {
        ++begin;
    }
    name.erase(0, begin);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name.size() > kNameMax) {
        const std::size_t dot = name.find_last_of('.');
        const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
        if (extension > 0 && extension < 32) {
            // Cuts the stem so that the extension survives: a 300-byte name ending in ".pdf" keeps
            // its first 251 bytes plus those 4, which makes 255. An extension of 32 bytes or more,
            // dot included, is treated as plain text and cut with the rest.
            name = name.substr(0, kNameMax - extension) + name.substr(dot);
        } else {
            name.resize(kNameMax);
        }
    }
    return name;
}

platform::Error refusal(int code, std::string message) {
    return platform::Error{kErrorDomain, code, std::move(message)};
}

platform::Error errnoRefusal(const std::string& what) {
    // Saved first, because building the message could change errno.
    const int code = errno;
    return refusal(code, what + ": " + std::strerror(code));
}

platform::Result<OpenFolder> openAt(int parent, const std::string& name,
                                    const std::filesystem::path& path) {
    // An existing entry is accepted at this point; the open and the checks below decide whether it
    // is usable.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return errnoRefusal(path.string() + " could not be created");
    }
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, and O_DIRECTORY
    // when it is not a folder.
    const int descriptor =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return refusal(errno,
                           path.string() + " is refused: it is a symbolic link or not a folder");
        }
        return errnoRefusal(path.string() + " could not be opened");
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        return refusal(ENOTDIR, path.string() + " is refused: not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return refusal(EPERM, path.string() + " is refused: it belongs to user " +
                                  std::to_string(info.st_uid));
    }
    // Any group or other permission bit triggers the change: 0755 & 077 is 055, so the mode
    // becomes 0700, while a folder already at 0700 is left alone.
    if ((info.st_mode & 077) != 0 && ::fchmod(descriptor, 0700) != 0) {
        // The error is built before the descriptor is closed, since close may overwrite errno.
        platform::Error error = errnoRefusal(path.string() + " could not be made owner-only");
        ::close(descriptor);
        return error;
    }
    // The descriptor is handed over open; on the failure paths above it has already been closed.
    return OpenFolder{descriptor, path};
}

} // namespace

std::string safeFileName(std::string_view suggested, std::string_view fallback) {
    std::string name = reduced(suggested);
    if (name.empty()) {
        name = reduced(fallback);
    }
    // The fallback goes through the same reduction, so it can also end up empty; the fixed name
    // covers that case.
    return name.empty() ? std::string("download") : name;
}

std::string subFolderName(std::string_view uniqueSoftwareName) {
    std::string name;
    for (const char c : uniqueSoftwareName) {
        name.push_back(c == '/' || c == '\\' || isControl(static_cast<unsigned char>(c)) ? '_' : c);
    }
    if (name.empty() || name.front() == '.') {
        // The underscore keeps the result from being empty, hidden, "." or "..": ".." becomes
        // "_..". It goes in before the length cut, so the limit still holds.
        name.insert(name.begin(), '_');
    }
    if (name.size() > kNameMax) {
        name.resize(kNameMax);
    }
    return name;
}

platform::Result<OpenFolder> openOwnedFolder(const std::filesystem::path& path) {
    const std::filesystem::path absolute = path.lexically_normal();
    std::filesystem::path parent = absolute.parent_path();
    std::string name = absolute.filename().string();
    if (name.empty()) {
        // A path ending in "/".
        name = parent.filename().string();
        parent = parent.parent_path();
    }
    if (name.empty() || name == "." || name == "..") {
        return refusal(EINVAL, path.string() + " is not a folder path");
    }
    std::error_code error;
    if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
        // A failure is not reported here; if the parent is still missing, the open below fails and
        // supplies the error.
        std::filesystem::create_directories(parent, error);
    }
    const int parentDescriptor =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentDescriptor < 0) {
        return errnoRefusal(parent.string() + " could not be opened");
    }
    platform::Result<OpenFolder> folder = openAt(parentDescriptor, name, absolute);
    ::close(parentDescriptor);
    return folder;
}

platform::Result<OpenFolder> openOwnedSubFolder(const OpenFolder& parent, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return refusal(EINVAL, "\"" + name + "\" is not a folder name");
    }
    return openAt(parent.descriptor, name, parent.path / name);
}

platform::Result<int> createFile(const OpenFolder& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return refusal(EINVAL, "\"" + name + "\" is not a file name");
    }
    // Removes an earlier file of that name, since the exclusive create below fails if anything is
    // there. A missing entry is fine, and a symbolic link is itself removed, not its target.
    if (::unlinkat(folder.descriptor, name.c_str(), 0) != 0 && errno != ENOENT) {
        return errnoRefusal((folder.path / name).string() + " could not be replaced");
    }
    // O_EXCL guarantees that the descriptor refers to a newly made file; if the name reappears
    // after the unlink, the call fails instead of opening it. The caller must close the
    // descriptor.
    const int descriptor = ::openat(folder.descriptor, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return errnoRefusal((folder.path / name).string() + " could not be created");
    }
    return descriptor;
}

} // namespace FwlDownloadDestination

} // namespace navigator
