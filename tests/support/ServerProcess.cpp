/*
 * Spawns a child server with its standard output on a pipe, reads one line from it within a time
 * limit and takes the port from the end of that line. The stored process id tells whether a child
 * is held: starting sets it, while stopping reaps the child and puts it back to -1. Running a
 * program to its end keeps the id in a local variable and leaves that state alone. Both ways end
 * in the same bounded wait, which kills a child that does not exit in time.
 */
#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace suite::testing {

namespace {

// The pointers lead into the strings of `args`, so `args` must stay alive and unchanged until the
// spawn call returns. The closing null marks the end of the vector for posix_spawn.
std::vector<char*> argumentVector(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// One line from the descriptor, waiting at most the time-out.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    // One deadline covers the whole line, so a child that trickles out bytes cannot extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The remaining time is tested first because poll takes a negative time-out as "wait
        // forever".
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return line;
        }
        char c = 0;
        // When the child closes its end early, read gives 0 and the part received so far is
        // returned.
        if (::read(fd, &c, 1) != 1 || c == '\n') {
            return line;
        }
        line += c;
    }
}

// Waits for the child up to the time-out, then kills it; its waitpid status, or -1 when it
// had to be killed.
int reap(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

} // namespace

void ServerProcess::start(std::vector<std::string> args, const std::string& name,
                          std::chrono::milliseconds timeout) {
    std::vector<char*> argv = argumentVector(args);
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the write end must become standard output before
    // its original descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    }
    // The parent has closed its own write end by now; otherwise a child that dies early would
    // never bring end of file and the full time-out would pass.
    const std::string line = readLine(out[0], timeout);
    ::close(out[0]);
    constexpr std::string_view kPrefix = "listening on 127.0.0.1:";
    if (line.rfind(kPrefix, 0) != 0) {
        // Reaps the child before throwing. The quoted line is empty when nothing arrived in time.
        stop();
        throw std::runtime_error(name + " did not start: \"" + line + "\"");
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(kPrefix.size())));
}

int ServerProcess::stop() {
    // Makes a repeated call harmless, such as the destructor's after an explicit stop: no signal
    // is sent and the earlier status comes back.
    if (pid_ <= 0) {
        return status_;
    }
    ::kill(pid_, SIGTERM);
    status_ = reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
    return status_;
}

int ServerProcess::runToEnd(std::vector<std::string> args) {
    std::vector<char*> argv = argumentVector(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    const int status = reap(pid, std::chrono::seconds(10));
    // An exit with code 3 gives 3; a child ended by a signal or killed at the time-out gives -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace suite::testing
