// demo-update-server: the demo update-information server on 127.0.0.1 (see DemoUpdateServer.h).
//
//   demo-update-server --root DIR [--port N] [--request-log FILE]
//                      [--mode normal|broken|http-error|slow|drop] [--slow-seconds N]
//                      [--only TEXT]
//
// The first line on standard output is "listening on 127.0.0.1:PORT"; SIGTERM or SIGINT end
// the server once the replies in progress are sent.

#include "tools/demo-server-program/DemoServerProgram.h"
#include "tools/demo-update-server/DemoUpdateServer.h"

#include <iostream>
#include <string>

namespace {

constexpr std::string_view kProgram = "demo-update-server";

void usage(std::ostream& out) {
    out << "usage: demo-update-server --root DIR [--port N] [--request-log FILE]\n"
           "                          [--mode normal|broken|http-error|slow|drop] "
           "[--slow-seconds N]\n"
           "                          [--only TEXT]\n";
}

} // namespace

int main(int argc, char** argv) {
    using demo::DemoUpdateServer;
    DemoUpdateServer::Options options;
    const std::optional<int> ended = demo::readOptionPairs(
        kProgram, argc, argv, usage, [&](const std::string& option, const std::string& value) {
            int number = 0;
            if (option == "--root") {
                options.root = value;
            } else if (option == "--request-log") {
                options.requestLog = value;
            } else if (option == "--only") {
                options.only = value;
            } else if (option == "--port" && demo::parseNumber(value, 0, 65535, number)) {
                options.port = static_cast<std::uint16_t>(number);
            } else if (option == "--slow-seconds" &&
                       demo::parseNumber(value, 0, DemoUpdateServer::kMaxSlowSeconds, number)) {
                options.slowSeconds = number;
            } else if (option == "--mode" && DemoUpdateServer::modeFromName(value)) {
                options.mode = *DemoUpdateServer::modeFromName(value);
            } else {
                return false;
            }
            return true;
        });
    if (ended) {
        return *ended;
    }
    if (options.root.empty()) {
        return demo::usageError(kProgram, "--root is required", usage);
    }
    return demo::serveUntilStopped<DemoUpdateServer>(kProgram, options);
}
