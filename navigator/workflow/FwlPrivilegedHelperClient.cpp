/*
 * Runs the privileged helper as a child process and talks to it over pipes. start() spawns the
 * launcher's program and accepts it only after the protocol greeting; otherwise it collects the
 * exit status and error text and lets the launcher interpret them. run() then writes one request
 * and blocks for its answer, and a failed exchange ends in stop(). A positive pid_ marks a running
 * helper, and the two descriptors are set together with it.
 */
#include "navigator/workflow/FwlPrivilegedHelperClient.h"

#include "navigator/workflow/FwlSecurityManager.h"
#include "platform/SpawnDefaults.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace navigator {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Resetting to -1 makes a second call harmless; otherwise it could close an unrelated
        // descriptor that has since received the same number.
        fd = -1;
    }
}

// Waits for the child; its exit status, or -1 when a signal ended it or it cannot be had.
int waitFor(pid_t pid) {
    int status = 0;
    pid_t got = -1;
    do {
        // A signal handled by the navigator can interrupt the wait, which is then repeated so that
        // the child is still reaped.
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The limit is tested before appending, so the text can pass 64 KiB by up to one buffer,
        // and the bytes of the read that finds it exceeded are dropped.
        if (got <= 0 || text.size() > 64 * 1024) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writing to a helper that has gone must fail the write, not end the navigator.
void ignoreBrokenPipes() {
    // The static initialiser runs once, and the setting applies to the whole process.
    static const bool ignored = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGPIPE, &action, nullptr) == 0;
    }();
    (void)ignored;
}

} // namespace

FwlPrivilegedHelperClient::~FwlPrivilegedHelperClient() {
    stop();
}

int FwlPrivilegedHelperClient::start(const FwlPrivilegedHelperLauncher& launcher) {
    if (isRunning()) {
        return FwlSecurityManager::kStatusSuccess;
    }
    const std::filesystem::path program = launcher.program();
    if (program.empty()) {
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    ignoreBrokenPipes();
    int input[2];
    int output[2];
    int error[2];
    // Close-on-exec leaves the child only the copies made on descriptors 0, 1 and 2. If it
    // inherited the write end of its own input, it would not see that input end when stop() closes
    // the navigator's side.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    if (::pipe2(error, O_CLOEXEC) != 0) {
        for (int fd : {input[0], input[1], output[0], output[1]}) {
            ::close(fd);
        }
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    int rc = ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    }
    if (rc == 0) {
        rc = platform::setChildDefaults(&actions, &attributes);
    }
    std::vector<std::string> arguments = launcher.arguments();
    std::string programText = program.string();
    // argv holds pointers into programText and arguments, so neither may change or go away before
    // the spawn.
    std::vector<char*> argv{programText.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (rc == 0) {
        rc = ::posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv.data(), environ);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    if (rc != 0) {
        ::close(input[1]);
        ::close(output[0]);
        ::close(error[0]);
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    // This blocks until an answer arrives or the output ends. The navigator's copy of output[1]
    // must be closed by now, or a child that exits early would leave the read waiting.
    const auto greeting = FwlPrivilegedProtocol::readAnswer(output[0]);
    if (greeting && greeting->status == 0 && greeting->output == FwlPrivilegedProtocol::kGreeting) {
        // The helper's own error stream is not read from here on.
        ::close(error[0]);
        pid_ = pid;
        toHelper_ = input[1];
        fromHelper_ = output[0];
        return FwlSecurityManager::kStatusSuccess;
    }
    ::close(input[1]);
    ::close(output[0]);
    // Error text is read before waiting, because a child blocked on a full error pipe would not
    // exit.
    const std::string errorOutput = readToEnd(error[0]);
    ::close(error[0]);
    const int exitStatus = waitFor(pid);
    return launcher.statusForEarlyExit(exitStatus, errorOutput);
}

FwlPrivilegedProtocol::Answer FwlPrivilegedHelperClient::run(const std::vector<std::string>& argv) {
    if (isRunning() &&
        FwlPrivilegedProtocol::writeAll(toHelper_, FwlPrivilegedProtocol::encodeRequest(argv))) {
        if (auto answer = FwlPrivilegedProtocol::readAnswer(fromHelper_)) {
            return std::move(*answer);
        }
    }
    // Reached also when no helper was started, where stop() has nothing to do. A failure status
    // reported by the helper itself is returned above and leaves it running.
    stop();
    return {FwlSecurityManager::kStatusToolExecuteFailure, "the privileged helper has ended\n"};
}

void FwlPrivilegedHelperClient::stop() {
    // Input closes before the wait, since its end is what makes the helper finish; waiting first
    // would block both sides.
    closeFd(toHelper_);
    closeFd(fromHelper_);
    if (pid_ > 0) {
        waitFor(pid_);
        pid_ = -1;
    }
}

} // namespace navigator
