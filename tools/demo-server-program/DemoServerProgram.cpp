/*
 * Parses command lines and ties a server's life to the stop signals. The order of calls matters:
 * blockStopSignals has to run before any thread starts, because serveUntilStopSignal depends on
 * the inherited mask. There the calling thread runs the server while a second thread waits for the
 * signal and calls stop(), and both have ended when the function returns.
 */
#include "tools/demo-server-program/DemoServerProgram.h"

#include <pthread.h>

#include <charconv>
#include <thread>
#include <vector>

namespace demo {

// The whole text must be the number, so "80x" and " 80" fail; out is left alone on failure.
bool parseNumber(const std::string& text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

int usageError(std::string_view program, std::string_view problem, UsagePrinter usage) {
    std::cerr << program << ": " << problem << "\n";
    usage(std::cerr);
    return kUsageError;
}

std::optional<int> readOptionPairs(
    std::string_view program, int argc, char** argv, UsagePrinter usage,
    const std::function<bool(const std::string& option, const std::string& value)>& take) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested in the option's place only: "--only --help" hands "--help" to take as a value.
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        }
        if (i + 1 >= args.size()) {
            return usageError(program, arg + " needs a value", usage);
        }
        const std::string& value = args[++i];
        if (!take(arg, value)) {
            return usageError(program, "bad option " + arg + " " + value, usage);
        }
    }
    return std::nullopt;
}

sigset_t blockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void serveUntilStopSignal(const sigset_t& stopSignals, std::uint16_t port,
                          const std::function<void()>& run, const std::function<void()>& stop) {
    std::thread signalWaiter([&] {
        int signal = 0;
        // Needs the signals blocked in all threads, or their default action could end the process
        // first.
        sigwait(&stopSignals, &signal);
        // Also reached after run() has returned by itself, so stop() must cope with a server that
        // is no longer running.
        stop();
    });
    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    run();
    // run() also returns when the server fails; wake the waiter in that case.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
}

} // namespace demo
