#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace suite::testing {

// A test server run as a child process that prints "listening on 127.0.0.1:PORT" on its
// standard output once it accepts connections: started without a shell, stopped (SIGTERM,
// then SIGKILL after a bounded wait) when the object goes. The demo servers' harnesses are
// built on it.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs the argument vector (program path first) and waits at most `timeout` for its
    // "listening on" line; throws std::runtime_error naming `name` when it does not come.
    void start(std::vector<std::string> args, const std::string& name,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::uint16_t port() const { return port_; }

    // Sends SIGTERM and waits up to 10 s, then SIGKILL. The exit status of waitpid, or -1
    // when the server had to be killed or was not running.
    int stop();

    // Runs the argument vector (program path first) to its end, its output on the null
    // device, for at most 10 s; its exit status, or -1.
    static int runToEnd(std::vector<std::string> args);

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace suite::testing
