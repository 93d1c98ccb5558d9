// demo-channel-server: the demo channel server on 127.0.0.1 (see DemoChannelServer.h).
//
//   demo-channel-server --fixture FILE [--port N] [--call-log FILE] [--pages DIR]
//                       [--mode normal|fault|malformed|slow] [--slow-seconds N]
//
// The first line on standard output is "listening on 127.0.0.1:PORT"; SIGTERM or SIGINT end
// the server once the calls in progress are answered.

#include "platform/ProcessInfo.h"
#include "tools/demo-channel-server/DemoChannelServer.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kUsageError = 64;

void usage(std::ostream& out) {
    out << "usage: demo-channel-server --fixture FILE [--port N] [--call-log FILE] "
           "[--pages DIR]\n"
           "                           [--mode normal|fault|malformed|slow] "
           "[--slow-seconds N]\n";
}

bool parseNumber(const std::string& text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    demo::DemoChannelServer::Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "demo-channel-server: " << arg << " needs a value\n";
            usage(std::cerr);
            return kUsageError;
        }
        const std::string& value = args[++i];
        int number = 0;
        if (arg == "--fixture") {
            options.fixture = value;
        } else if (arg == "--call-log") {
            options.callLog = value;
        } else if (arg == "--pages") {
            options.pagesFolder = value;
        } else if (arg == "--port" && parseNumber(value, 0, 65535, number)) {
            options.port = static_cast<std::uint16_t>(number);
        } else if (arg == "--slow-seconds" && parseNumber(value, 0, 86400, number)) {
            options.slowSeconds = number;
        } else if (arg == "--mode" && demo::modeFromName(value)) {
            options.mode = *demo::modeFromName(value);
        } else {
            std::cerr << "demo-channel-server: bad option " << arg << " " << value << "\n";
            usage(std::cerr);
            return kUsageError;
        }
    }
    if (options.fixture.empty()) {
        std::cerr << "demo-channel-server: --fixture is required\n";
        usage(std::cerr);
        return kUsageError;
    }

    // The stop signals are taken by one thread with sigwait; every other thread, the server's
    // included, inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    platform::Result<std::unique_ptr<demo::DemoChannelServer>> created =
        demo::DemoChannelServer::create(options);
    if (!created) {
        std::cerr << "demo-channel-server: " << created.error().message << "\n";
        return 1;
    }
    std::unique_ptr<demo::DemoChannelServer> server = std::move(created).value();
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server->stop();
    });
    std::cout << "listening on 127.0.0.1:" << server->port() << std::endl;
    server->run();
    // run() also returns when the server fails; wake the waiter in that case.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return 0;
}
