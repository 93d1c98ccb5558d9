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
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xmlrpc-c/xml.hpp>

#ifndef DEMO_CHANNEL_SERVER_PATH
#error "DEMO_CHANNEL_SERVER_PATH must name the demo-channel-server program"
#endif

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

    std::uint16_t port() const { return process_.port(); }
    // "http://127.0.0.1:PORT"
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port()); }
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
    int stop() { return process_.stop(); }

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
        process_.start(std::move(args), "demo-channel-server");
    }

    Options options_;
    platform::testing::TempDir dir_;
    std::filesystem::path callLog_;
    suite::testing::ServerProcess process_;
};

} // namespace channelservice::testing
