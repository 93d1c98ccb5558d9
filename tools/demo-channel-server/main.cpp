// demo-channel-server: the demo channel server on 127.0.0.1 (see DemoChannelServer.h).
//
//   demo-channel-server --fixture FILE [--port N] [--call-log FILE] [--pages DIR]
//                       [--mode normal|fault|malformed|slow] [--slow-seconds N]
//
// The first line on standard output is "listening on 127.0.0.1:PORT"; SIGTERM or SIGINT end
// the server once the calls in progress are answered.

#include "platform/ProcessInfo.h"
#include "tools/demo-channel-server/DemoChannelServer.h"
#include "tools/demo-server-program/DemoServerProgram.h"

#include <iostream>
#include <string>

namespace {

constexpr std::string_view kProgram = "demo-channel-server";

void usage(std::ostream& out) {
    out << "usage: demo-channel-server --fixture FILE [--port N] [--call-log FILE] "
           "[--pages DIR]\n"
           "                           [--mode normal|fault|malformed|slow] "
           "[--slow-seconds N]\n";
}

} // namespace

int main(int argc, char** argv) {
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    demo::DemoChannelServer::Options options;
    const std::optional<int> ended = demo::readOptionPairs(
        kProgram, argc, argv, usage, [&](const std::string& option, const std::string& value) {
            int number = 0;
            if (option == "--fixture") {
                options.fixture = value;
            } else if (option == "--call-log") {
                options.callLog = value;
            } else if (option == "--pages") {
                options.pagesFolder = value;
            } else if (option == "--port" && demo::parseNumber(value, 0, 65535, number)) {
                options.port = static_cast<std::uint16_t>(number);
            } else if (option == "--slow-seconds" && demo::parseNumber(value, 0, 86400, number)) {
                options.slowSeconds = number;
            } else if (option == "--mode" && demo::modeFromName(value)) {
                options.mode = *demo::modeFromName(value);
            } else {
                return false;
            }
            return true;
        });
    if (ended) {
        return *ended;
    }
    if (options.fixture.empty()) {
        return demo::usageError(kProgram, "--fixture is required", usage);
    }
    return demo::serveUntilStopped<demo::DemoChannelServer>(kProgram, options);
}
