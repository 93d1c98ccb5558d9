#include "platform/ChildProcess.h"

#include "platform/SpawnDefaults.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// One owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The read and write ends of one capture pipe; both close-on-exec, so only the copy the
// spawn actions place on 1 or 2 reaches the child.
struct CapturePipe {
    Fd read;
    Fd write;

    int open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        read.adopt(fds[0]);
        write.adopt(fds[1]);
        return 0;
    }
};

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

ProcessResult startFailure(const std::filesystem::path& program, int code, const std::string& why) {
    ProcessResult result;
    result.startError =
        Error{kProcessStartErrorDomain, code, "cannot start " + program.string() + ": " + why};
    return result;
}

ProcessResult startFailure(const std::filesystem::path& program, int code) {
    return startFailure(program, code, std::strerror(code));
}

int addStreamAction(posix_spawn_file_actions_t* actions, int target, ChildStream stream,
                    const CapturePipe& pipe) {
    switch (stream) {
    case ChildStream::Null:
        return ::posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0);
    case ChildStream::Capture:
        return ::posix_spawn_file_actions_adddup2(actions, pipe.write.get(), target);
    case ChildStream::Inherit:
        return 0;
    }
    return 0;
}

// Reads the captured streams until the child has closed both.
void drain(CapturePipe& out, std::string& outText, CapturePipe& err, std::string& errText) {
    std::array<char, 4096> buffer{};
    for (;;) {
        std::array<pollfd, 2> fds{};
        std::array<std::string*, 2> texts{};
        std::array<Fd*, 2> owners{};
        nfds_t count = 0;
        for (auto [pipe, text] : {std::pair{&out, &outText}, std::pair{&err, &errText}}) {
            if (pipe->read) {
                fds[count] = pollfd{pipe->read.get(), POLLIN, 0};
                texts[count] = text;
                owners[count] = &pipe->read;
                ++count;
            }
        }
        if (count == 0) {
            return;
        }
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                texts[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                owners[i]->reset();
            }
        }
    }
}

// Why the program path or an argument cannot be handed to the child: a NUL would silently
// cut it short. Nothing when they can.
std::optional<std::string> unpassableText(const std::string& path,
                                          const std::vector<std::string>& arguments) {
    if (path.empty()) {
        return "no program path";
    }
    if (path.find('\0') != std::string::npos) {
        return "the program path contains a NUL byte";
    }
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return "an argument contains a NUL byte";
        }
    }
    return std::nullopt;
}

// The program path and the arguments, ended by a null pointer (they must outlive the spawn).
std::vector<char*> argumentVector(const std::string& path,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Opens the pipes of the streams that are captured; answers an errno value, 0 on success.
int openCapturePipes(const ProcessOptions& options, CapturePipe& out, CapturePipe& err) {
    if (options.standardOutput == ChildStream::Capture) {
        if (const int e = out.open(); e != 0) {
            return e;
        }
    }
    if (options.standardError == ChildStream::Capture) {
        return err.open();
    }
    return 0;
}

// The child's standard input from /dev/null, its output and error as the options say, and the
// defaults every child gets; answers an error number, 0 on success.
int addChildActions(FileActions& actions, SpawnAttributes& attributes,
                    const ProcessOptions& options, const CapturePipe& out, const CapturePipe& err) {
    int rc = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = addStreamAction(actions.get(), 1, options.standardOutput, out);
    }
    if (rc == 0) {
        rc = addStreamAction(actions.get(), 2, options.standardError, err);
    }
    if (rc == 0) {
        rc = setChildDefaults(actions.get(), attributes.get());
    }
    return rc;
}

// Waits for the child to end and puts its exit status or signal into the result.
void waitForExit(pid_t pid, const std::string& path, ProcessResult& result) {
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        // Someone else reaped the child (SIGCHLD set to SIG_IGN, for one): its status is lost.
        result.waitError = "cannot wait for " + path + ": " + std::strerror(errno);
        result.terminationStatus = -1;
        return;
    }
    if (WIFEXITED(status)) {
        result.terminationStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.terminatedBySignal = true;
        result.terminationStatus = WTERMSIG(status);
    }
}

} // namespace

ProcessResult ChildProcessLauncher::launch(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const ProcessOptions& options) {
    const std::string path = program.string();
    if (const auto why = unpassableText(path, arguments)) {
        return startFailure(program, EINVAL, *why);
    }
    std::vector<char*> argv = argumentVector(path, arguments);

    CapturePipe outPipe;
    CapturePipe errPipe;
    if (const int e = openCapturePipes(options, outPipe, errPipe); e != 0) {
        return startFailure(program, e);
    }
    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return startFailure(program, 0, "cannot prepare the spawn");
    }
    if (const int rc = addChildActions(actions, attributes, options, outPipe, errPipe); rc != 0) {
        return startFailure(program, rc);
    }

    pid_t pid = -1;
    // glibc reports a failed exec (missing file, no permission) here, not as an exit status.
    const int rc =
        ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0) {
        return startFailure(program, rc);
    }
    outPipe.write.reset();
    errPipe.write.reset();

    ProcessResult result;
    drain(outPipe, result.standardOutput, errPipe, result.standardError);
    waitForExit(pid, path, result);
    return result;
}

std::optional<std::filesystem::path> findExecutable(std::string_view name,
                                                    std::optional<std::string_view> searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view folders;
    if (searchPath) {
        folders = *searchPath;
    } else if (const char* env = std::getenv("PATH")) {
        folders = env;
    } else {
        folders = "/usr/local/bin:/usr/bin:/bin";
    }
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Only absolute folders: an empty or relative entry would depend on the current folder.
        if (!folder.empty() && folder.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

} // namespace platform
