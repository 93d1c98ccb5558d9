#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

// A helper server for a test (Xvfb, dbus-daemon, ...) that reports one line, such as its
// display or address, on a descriptor named in its arguments. Started without a shell, its
// standard error on the null device; stopped and reaped with the object.
class ReportingServer {
public:
    // `arguments(fd)` gives the argument vector (program path first) for the write end `fd`.
    ReportingServer(const std::filesystem::path& program,
                    const std::function<std::vector<std::string>(int fd)>& arguments,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::vector<std::string> args = arguments(fds[1]);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            line_ += c;
        }
        ::close(fds[0]);
    }
    ~ReportingServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ReportingServer(const ReportingServer&) = delete;
    ReportingServer& operator=(const ReportingServer&) = delete;

    // The reported line; empty when the server did not start or report in time.
    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

} // namespace platform::testing
