#include "core/store/StoreLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace store {

namespace {

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// Opens the lock file as a regular file, never through a symbolic link and never blocking
// on a pipe put in its place.
int openLockFile(const std::filesystem::path& path, int flags, std::string& reason) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = std::string("cannot open ") + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = path.string() + " is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<pid_t> writtenHolder(int fd) {
    char buffer[32] = {};
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0) {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + got, pid);
    if (error != std::errc() || end == buffer || pid <= 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

} // namespace

std::filesystem::path StoreLock::lockPathFor(const std::filesystem::path& storePath) {
    std::filesystem::path lock = storePath;
    lock += ".lock";
    return lock;
}

StoreLock::Result StoreLock::acquire(const std::filesystem::path& storePath) {
    Result result;
    const std::filesystem::path path = lockPathFor(storePath);
    const int fd = openLockFile(path, O_RDWR | O_CREAT, result.reason);
    if (fd < 0) {
        return result;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            result.state = State::HeldElsewhere;
            result.holder = writtenHolder(fd);
        } else {
            result.reason = "cannot lock " + path.string() + ": " + std::strerror(error);
        }
        ::close(fd);
        return result;
    }
    // The holder's process id, for the message a refused start shows.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    result.state = State::Acquired;
    result.lock.emplace(StoreLock(storePath, fd));
    return result;
}

bool StoreLock::isHeldElsewhere(const std::filesystem::path& storePath) {
    std::string reason;
    const int fd = openLockFile(lockPathFor(storePath), O_RDONLY, reason);
    if (fd < 0) {
        return false;
    }
    struct flock lock = wholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

StoreLock::StoreLock(std::filesystem::path storePath, int fd)
    : storePath_(std::move(storePath)), fd_(fd) {}

StoreLock::StoreLock(StoreLock&& other) noexcept
    : storePath_(std::move(other.storePath_)), fd_(other.fd_) {
    other.fd_ = -1;
}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
    if (this != &other) {
        release();
        storePath_ = std::move(other.storePath_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

StoreLock::~StoreLock() {
    release();
}

void StoreLock::release() {
    if (fd_ >= 0) {
        // Closing the last descriptor of the open file description drops the lock.
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace store
