#pragma once

#include "platform/Error.h"
#include "platform/Value.h"
#include "tools/demo-channel-server/ChannelFixture.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace demo {

// How the server answers the channel methods: as the fixture says, with a fault, with an
// HTTP 200 whose body is not XML-RPC, or as the fixture says after a delay.
enum class Mode { Normal, Fault, Malformed, Slow };

std::optional<Mode> modeFromName(std::string_view name);
std::string_view modeName(Mode mode);

// The demo channel server: XML-RPC over HTTP on 127.0.0.1, through xmlrpc-c's Abyss server
// and method registry. It serves at kRpcPath:
//   getAllChannelsWithInfo, getOffersForRecords, registerNewClient  from the fixture;
//   demo.setMode(mode [, slowSeconds])  switches the mode ("normal", "fault", "malformed",
//                                       "slow"); answers true;
//   demo.clearCallLog()                 forgets the calls recorded so far; answers true;
//   demo.connectionCount()              the number of TCP connections that carried the
//                                       calls recorded so far.
// The demo.* methods always answer normally and are not recorded. Any other method is a fault.
// GET /pages/NAME serves the file NAME of the pages folder (a page of the demo messages).
//
// Every other call is recorded before it is answered, so a client that has its reply can read
// the call. With a call-log file, the file is rewritten atomically after each call: an XML
// property list, an array with one dictionary per call, in arrival order:
//   "method"  the method name ("" when the request was not an XML-RPC call)
//   "debug"   the value of "debug" in the request's query ("" when absent)
//   "query"   the whole query ("" when absent)
//   "params"  the parameters (nil values are left out, property lists have none)
//   "xml"     the request body as received, for an exact reading of the parameters
//   "time"    when the call arrived
//   "connection"  the number of the TCP connection that carried it: 1 for the first
//             connection of the log, 2 for the next one, and so on; calls that one connection
//             carried one after another (HTTP keep-alive) have the same number
class DemoChannelServer {
public:
    static constexpr std::string_view kRpcPath = "/enrolvia/qorvex/rpc/qorvex.php";
    static constexpr int kFaultCode = 1;

    struct Options {
        std::uint16_t port = 0; // 0: a free port
        std::filesystem::path fixture;
        std::filesystem::path callLog;     // empty: calls are kept in memory only
        std::filesystem::path pagesFolder; // empty: "pages" beside the fixture
        Mode mode = Mode::Normal;
        int slowSeconds = 5;
    };

    // Reads the fixture and binds 127.0.0.1; the server, or the error that says why not.
    // SIGPIPE is ignored from here on, as a client that gives up must not end the process, and
    // SIGUSR1 gets a handler that does nothing: stop() sends it to the thread in run() to end
    // its wait for connections.
    static constexpr const char* kErrorDomain = "DemoChannelServer";
    static platform::Result<std::unique_ptr<DemoChannelServer>> create(const Options& options);
    ~DemoChannelServer();
    DemoChannelServer(const DemoChannelServer&) = delete;
    DemoChannelServer& operator=(const DemoChannelServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string address() const;
    // The endpoint with the query "debug=1" (test) or "debug=0" (live).
    std::string rpcUrl(bool debug) const;

    // Serves until stop(); once per server.
    void run();
    // run() on a thread of its own; the destructor stops and joins it.
    void start();
    // Makes run() return once the calls in progress are answered (a slow reply is cut short)
    // and waits for that, up to 10 seconds. Any thread but run()'s may call it; not from a
    // signal handler.
    void stop();

    void setMode(Mode mode, int slowSeconds);
    Mode mode() const;
    platform::Array calls() const;

    struct Impl;

private:
    DemoChannelServer();
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace demo
