#pragma once

#include "platform/Error.h"

#include <signal.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace demo {

// What the programs of the demo servers share: a command line of "--option value" pairs, and
// serving on 127.0.0.1 until SIGTERM or SIGINT.

// The exit status of a command line that cannot be used.
inline constexpr int kUsageError = 64;

using UsagePrinter = void (*)(std::ostream& out);

// Reads a whole number from low to high; false for any other text.
bool parseNumber(const std::string& text, int low, int high, int& out);

// Prints "PROGRAM: PROBLEM" and the usage to standard error; answers kUsageError.
int usageError(std::string_view program, std::string_view problem, UsagePrinter usage);

// Reads the arguments after the program's name as "--option value" pairs and hands each to
// take, which answers false for an option it does not know or a value it refuses. "-h" or
// "--help" prints the usage to standard output and answers 0; an option without a value, or a
// pair that take refuses, is a usage error. Absent when every pair was taken.
std::optional<int> readOptionPairs(
    std::string_view program, int argc, char** argv, UsagePrinter usage,
    const std::function<bool(const std::string& option, const std::string& value)>& take);

// Blocks SIGTERM and SIGINT in the calling thread, so that every thread started from here on
// (a server's included) inherits the blocked mask and serveUntilStopSignal alone takes them.
sigset_t blockStopSignals();

// Prints "listening on 127.0.0.1:PORT" and runs the server with run() until it returns; a
// thread of its own waits for a stop signal with sigwait and then calls stop().
void serveUntilStopSignal(const sigset_t& stopSignals, std::uint16_t port,
                          const std::function<void()>& run, const std::function<void()>& stop);

// Makes a Server (create, port, run and stop as the demo servers have them) from its options
// and serves with it until a stop signal; answers the program's exit status (1 when the
// server cannot be made).
template <typename Server>
int serveUntilStopped(std::string_view program, const typename Server::Options& options) {
    const sigset_t stopSignals = blockStopSignals();
    platform::Result<std::unique_ptr<Server>> created = Server::create(options);
    if (!created) {
        std::cerr << program << ": " << created.error().message << "\n";
        return 1;
    }
    std::unique_ptr<Server> server = std::move(created).value();
    serveUntilStopSignal(
        stopSignals, server->port(), [&] { server->run(); }, [&] { server->stop(); });
    return 0;
}

} // namespace demo
