#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return errnoText("cannot create a temporary file in " + folder.string());
    }
    const std::string tempPath = pattern;
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return reason;
    };
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errnoText("cannot write " + tempPath));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Keep the permissions of the file being replaced; a new file gets 0644 (less the umask).
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::fsync(fd) != 0) {
        return fail(errnoText("cannot flush " + tempPath));
    }
    if (::close(fd) != 0) {
        ::unlink(tempPath.c_str());
        return errnoText("cannot close " + tempPath);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const std::string reason = errnoText("cannot rename " + tempPath + " to " + path.string());
        ::unlink(tempPath.c_str());
        return reason;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool readWholeFile(const std::filesystem::path& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    contents = std::move(buffer).str();
    return true;
}

} // namespace platform
