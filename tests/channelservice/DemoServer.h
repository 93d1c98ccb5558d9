#pragma once

// The demo channel server as a child process for integration tests: started on a free port of
// 127.0.0.1 with a fixture and a call log in a temporary folder, stopped (SIGTERM, then
// SIGKILL after a bounded wait) when the object goes.
//
// The test target needs DEMO_CHANNEL_SERVER_PATH, the path of the program:
//   target_compile_definitions(<test> PRIVATE
//       DEMO_CHANNEL_SERVER_PATH="$<TARGET_FILE:demo-channel-server>")
//   add_dependencies(<test> demo-channel-server)

#include "core/channelservice/XmlRpcCaller.h"
#include "core/channelservice/XmlRpcValue.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "tests/platform/TestSupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <xmlrpc-c/xml.hpp>

#ifndef DEMO_CHANNEL_SERVER_PATH
#error "DEMO_CHANNEL_SERVER_PATH must name the demo-channel-server program"
#endif

extern char** environ;

namespace channelservice::testing {

// The small fixture of tests/fixtures/channels (channels DEMO and HALV).
inline std::filesystem::path defaultChannelFixture() {
    return std::filesystem::path(SUITE_FIXTURES_DIR) / "channels" / "channels.plist";
}

struct DemoServerOptions {
    std::filesystem::path fixture = defaultChannelFixture();
    std::string mode = "normal"; // normal, fault, malformed, slow
    int slowSeconds = 5;
    std::filesystem::path pagesFolder; // empty: "pages" beside the fixture
    // The call log is rewritten whole after each call; benchmarks with thousands of calls
    // turn it off.
    bool recordCalls = true;
};

class DemoServer {
public:
    static constexpr std::string_view kRpcPath = "/enrolvia/qorvex/rpc/qorvex.php";
    using Options = DemoServerOptions;

    static std::filesystem::path defaultFixture() { return defaultChannelFixture(); }

    // Starts the server and waits (at most 10 s) for its "listening on" line; throws
    // std::runtime_error when it does not come.
    explicit DemoServer(Options options = {}) : options_(std::move(options)) { start(); }
    ~DemoServer() { stop(); }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The endpoint with "debug=1" (test host) or "debug=0" (live host).
    std::string rpcUrl(bool debug = false) const {
        return address() + std::string(kRpcPath) + (debug ? "?debug=1" : "?debug=0");
    }
    const std::filesystem::path& callLogPath() const { return callLog_; }

    // The calls recorded so far, in arrival order: dictionaries with "method", "debug",
    // "query", "params" (read from the request's XML, so nil parameters are kept), "time",
    // "connection" (the number of the TCP connection that carried it) and, when the first
    // parameter is a struct, "memberOrder": its member names in wire order.
    platform::Array calls() const {
        auto log = platform::PropertyList::readFile(callLog_);
        if (!log || !log->isArray()) {
            return {};
        }
        platform::Array calls = *log->asArray();
        for (platform::Value& call : calls) {
            if (auto* entry = call.asDictionary()) {
                readExactly((*entry)["xml"].stringValue(), *entry);
                entry->erase("xml");
            }
        }
        return calls;
    }
    // The method names of the recorded calls.
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const platform::Value& call : calls()) {
            names.push_back(call.find("method") ? call.find("method")->stringValue() : "");
        }
        return names;
    }

    // Switches the answer mode of the running server; false when it did not take it.
    bool setMode(std::string_view mode, std::optional<int> slowSeconds = std::nullopt) {
        platform::Array params{platform::Value(std::string(mode))};
        if (slowSeconds) {
            params.emplace_back(*slowSeconds);
        }
        return control("demo.setMode", params);
    }
    // Forgets the recorded calls.
    bool clearCalls() { return control("demo.clearCallLog", {}); }
    // The number of TCP connections that carried the recorded calls (with the call log or
    // without it), or -1 when the server does not answer.
    long long connections() const {
        const platform::Dictionary reply =
            XmlRpcCaller(std::chrono::seconds(5)).invoke(rpcUrl(), "demo.connectionCount", {});
        const auto result = reply.find(RemoteCaller::kResultKey);
        return result != reply.end() && result->second.isInteger() ? result->second.integerValue()
                                                                   : -1;
    }

    // Sends SIGTERM and waits up to 10 s, then SIGKILL. The exit status of waitpid, or -1
    // when the server had to be killed or was not running.
    int stop() {
        if (pid_ <= 0) {
            return status_;
        }
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        status_ = status;
        return status_;
    }

private:
    // "params" and "memberOrder" from the request as received.
    static void readExactly(const std::string& xml, platform::Dictionary& entry) {
        if (!XmlRpcValue::parserHazard(xml).empty()) {
            return;
        }
        try {
            std::string method;
            xmlrpc_c::paramList params;
            xmlrpc_c::xml::parseCall(xml, &method, &params);
            platform::Array values;
            for (unsigned i = 0; i < params.size(); ++i) {
                values.push_back(XmlRpcValue::fromXmlRpc(params[i]).value_or(platform::Value()));
            }
            entry["params"] = std::move(values);
            if (params.size() > 0 && params[0].type() == xmlrpc_c::value::TYPE_STRUCT) {
                platform::Array names;
                for (const std::string& name : XmlRpcValue::memberNames(params[0])) {
                    names.emplace_back(name);
                }
                entry["memberOrder"] = std::move(names);
            }
        } catch (const std::exception&) {
            // Not an XML-RPC call: the logged form stays.
        }
    }

    bool control(const std::string& method, const platform::Array& params) {
        XmlRpcCaller caller(std::chrono::seconds(5));
        const platform::Dictionary reply = caller.invoke(rpcUrl(), method, params);
        const auto result = reply.find(RemoteCaller::kResultKey);
        return result != reply.end() && result->second == platform::Value(true);
    }

    void start() {
        callLog_ = dir_ / "calls.plist";
        std::vector<std::string> args{DEMO_CHANNEL_SERVER_PATH,
                                      "--port",
                                      "0",
                                      "--fixture",
                                      options_.fixture.string(),
                                      "--mode",
                                      options_.mode,
                                      "--slow-seconds",
                                      std::to_string(options_.slowSeconds)};
        if (options_.recordCalls) {
            args.insert(args.end(), {"--call-log", callLog_.string()});
        }
        if (!options_.pagesFolder.empty()) {
            args.insert(args.end(), {"--pages", options_.pagesFolder.string()});
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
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
        const std::string line = readLine(out[0], std::chrono::seconds(10));
        ::close(out[0]);
        constexpr std::string_view kPrefix = "listening on 127.0.0.1:";
        if (line.rfind(kPrefix, 0) != 0) {
            stop();
            throw std::runtime_error("demo-channel-server did not start: \"" + line + "\"");
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(kPrefix.size())));
    }

    // One line from the descriptor, waiting at most the time-out.
    static std::string readLine(int fd, std::chrono::milliseconds timeout) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return line;
            }
            char c = 0;
            if (::read(fd, &c, 1) != 1 || c == '\n') {
                return line;
            }
            line += c;
        }
    }

    Options options_;
    platform::testing::TempDir dir_;
    std::filesystem::path callLog_;
    pid_t pid_ = -1;
    int status_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace channelservice::testing
