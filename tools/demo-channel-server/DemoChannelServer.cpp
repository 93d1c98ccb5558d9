/*
 * Runs a small HTTP server on the loopback address that answers XML-RPC calls from a
 * ChannelFixture and serves files from a pages folder. create() prepares everything, then run(),
 * or start() on a thread of its own, accepts connections until stop(). Each request passes through
 * Impl::handle() on its connection's thread, to handleRpc() or handlePage(). handleRpc() logs a
 * call before answering it in the current mode; methods that begin with "demo." steer the server
 * and bypass both log and mode. One mutex guards the mode, the log and the stop flags, while the
 * fixture and registry are set up before serving and only read afterwards.
 */
#include "tools/demo-channel-server/DemoChannelServer.h"

#include "core/channelservice/RemoteCaller.h"
#include "core/channelservice/XmlRpcValue.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmlrpc-c/abyss.h>
#include <xmlrpc-c/util.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <xmlrpc-c/girerr.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/xml.hpp>

using channelservice::RemoteCaller;
namespace XmlRpcValue = channelservice::XmlRpcValue;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature.
#define DEMO_SERVER_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a compiler without __has_feature could not parse its use in the same
// condition.
#define DEMO_SERVER_LEAK_CHECKED 1
#endif
#endif

#if defined(DEMO_SERVER_LEAK_CHECKED)
// libxmlrpc_abyss 1.33 never frees the copy of a request's query that RequestRead makes.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:RequestRead\n";
}
#endif

namespace demo {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Requests larger than this are refused; the client's largest are a few kilobytes.
constexpr std::size_t kMaxRequestBytes = std::size_t{16} * 1024 * 1024;
// Requests that one connection may carry, one after another.
constexpr unsigned kMaxRequestsPerConnection = 100000;
// Abyss runs each connection on a thread of its own; xmlrpc-c's parser and the property-list
// writer recurse, so give those threads a generous stack.
constexpr std::size_t kHandlerStackSize = std::size_t{8} * 1024 * 1024;

// A response that starts as XML-RPC and breaks off inside a struct.
constexpr std::string_view kMalformedBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<methodResponse>\r\n<params>\r\n<param><value><struct>"
                                            "<member><name>mfgr</name><value><string>DEMO";

// Abyss reports errors as texts from malloc that the caller frees.
void takeError(const char* error, std::string& into) {
    // Leaves the text untouched when there is no error, so callers start with an empty string and
    // test it for emptiness afterwards.
    if (error != nullptr) {
        into = error;
        std::free(const_cast<char*>(error));
    }
}

// Abyss is initialised for the whole process, while several servers may be created in it; the flag
// keeps that to one time. A failure is only logged, and creating the server carries on.
void initAbyssOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* error = nullptr;
        AbyssInit(&error);
        std::string text;
        takeError(error, text);
        if (!text.empty()) {
            platform::Log::write("demo-channel-server: Abyss: " + text);
        }
    });
}

// The value of one key of a query "a=1&b=2" (not percent-decoded: the endpoint's values are
// plain digits).
std::string queryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        // Without a further '&', find() gives npos and min() turns it into the end of the query.
        // For the key "b" in "a=1&b=2" the first pair ends at 3, four characters are removed, and
        // "b=2" yields "2".
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key) {
            // A key without '=' gives an empty text, just as a missing key does; callers cannot
            // tell the two apart. The first of several equal keys wins.
            return equals == std::string_view::npos ? std::string()
                                                    : std::string(pair.substr(equals + 1));
        }
        // After the last pair, end + 1 lies past the query; min() keeps the removal within it and
        // so ends the loop.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return {};
}

// The comparison is case-sensitive: "a.png" is an image, "a.PNG" falls through to the general
// binary type.
std::string contentTypeFor(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html" || ext == ".htm") {
        return "text/html; charset=utf-8";
    }
    if (ext == ".css") {
        return "text/css";
    }
    if (ext == ".png") {
        return "image/png";
    }
    if (ext == ".svg") {
        return "image/svg+xml";
    }
    if (ext == ".txt") {
        return "text/plain; charset=utf-8";
    }
    return "application/octet-stream";
}

// Accepts a single plain file name. No slash is allowed, so subfolders cannot be named, and the
// ban on a leading dot rules out ".." as well as hidden files. The test for emptiness must come
// first, as front() needs a character.
bool isPageName(std::string_view name) {
    if (name.empty() || name.front() == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

// Status, type and length have to be set before ResponseWriteStart(), which sends the header. The
// exact length lets the client find the end of the body on a connection that stays open.
void sendBody(TSession* session, unsigned status, const std::string& contentType,
              std::string_view body) {
    ResponseStatus(session, static_cast<xmlrpc_uint16_t>(status));
    ResponseContentType(session, contentType.c_str());
    ResponseContentLength(session, body.size());
    ResponseWriteStart(session);
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    // Pieces of at most 1 MiB fit the 32-bit size the write call takes: a body of 2.5 MiB goes out
    // as 1, 1 and 0.5 MiB. An empty body skips the loop. A failed write ends the loop, but the
    // response is still closed below.
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, body.size() - at);
        if (!ResponseWriteBody(session, body.data() + at, static_cast<xmlrpc_uint32_t>(n))) {
            break;
        }
    }
    ResponseWriteEnd(session);
}

void sendError(TSession* session, unsigned status, const char* explanation) {
    // The status comes first because the error page is made from it.
    ResponseStatus(session, static_cast<xmlrpc_uint16_t>(status));
    ResponseError2(session, explanation);
}

// The request body, or absent when it cannot be read whole.
std::optional<std::string> readBody(TSession* session, std::size_t length) {
    std::string body;
    // The caller has already held the length against the size limit, which bounds this allocation.
    body.reserve(length);
    while (body.size() < length) {
        // Part of the body often arrives together with the header, so the connection is read only
        // once the buffer is used up.
        if (SessionReadDataAvail(session) == 0) {
            if (!SessionRefillBuffer(session) || SessionReadDataAvail(session) == 0) {
                return std::nullopt;
            }
        }
        const char* data = nullptr;
        std::size_t got = 0;
        // Ask for no more than is missing: bytes beyond the body belong to the next request on
        // this connection. With 4000 of 5000 bytes read, the next round takes at most 1000.
        SessionGetReadData(session, length - body.size(), &data, &got);
        if (data == nullptr || got == 0) {
            return std::nullopt;
        }
        body.append(data, got);
    }
    return body;
}

// Interrupts the accepting thread's wait; its handler does nothing.
constexpr int kWakeSignal = SIGUSR1;

// The handler is needed although it is empty: by default SIGUSR1 ends the process, and an ignored
// signal would not interrupt a wait. It applies to the whole process, hence the single
// installation.
void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the wait must end
        sigaction(kWakeSignal, &action, nullptr);
    });
}

// The connection itself is the purpose, to end a wait for one. Nothing is sent, and whether it
// succeeds does not matter to the caller, which tries again.
void connectOnce(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
    }
}

// Which connection the calling thread serves. Abyss serves each TCP connection, all its
// requests one after another, on a thread it starts for that connection alone, so a number
// kept by the thread is the connection's; a new connection starts with a fresh one.
struct ThreadConnection {
    // Only compared with the current server's address, never dereferenced.
    const void* log = nullptr; // the call log the number belongs to
    // Differs from the server's callsGeneration once the log has been cleared, which makes
    // record() number the connection anew.
    std::uint64_t logGeneration = 0;
    long long number = 0;
};
thread_local ThreadConnection threadConnection;

// Also serves as the default handler, where returning true tells Abyss that the request is dealt
// with.
abyss_bool notFound(TSession* session) {
    sendError(session, 404, "No such page.");
    return true;
}

} // namespace

// Must stay at one address while it lives, because the registry's functions and the request
// handler hold a pointer to it. The fixture, paths and port are fixed before serving and read
// without a lock; the members from mode down to callsGeneration are guarded by the mutex.
struct DemoChannelServer::Impl {
    ChannelFixture fixture;
    std::filesystem::path callLog;
    std::filesystem::path pagesFolder;
    std::uint16_t port = 0;

    xmlrpc_c::registry registry;
    TServer server{};
    TChanSwitch* chanSwitch = nullptr;
    int socketFd = -1;
    // A TServer has no empty state to test, so this flag tells the destructor whether there is one
    // to free.
    bool serverCreated = false;

    mutable std::mutex mutex;
    // Serves two kinds of waiters, slow calls watching "stopping" and stop() watching "returned",
    // which is why notify_all() is used.
    std::condition_variable wake;
    Mode mode = Mode::Normal;
    int slowSeconds = 5;
    bool stopping = false;
    // Set once run() has passed its entry check; until then runThread holds no usable thread.
    bool ran = false;
    bool returned = false;
    pthread_t runThread{};
    Array calls;
    // The connections that carried the recorded calls; cleared with them (a new generation).
    long long connections = 0;
    std::uint64_t callsGeneration = 0;

    // Goes from user to used: the server works on the switch, and the switch on the socket. Each
    // part is tested because create() can fail halfway, and then this releases what was made so
    // far.
    ~Impl() {
        if (serverCreated) {
            ServerFree(&server);
        }
        if (chanSwitch != nullptr) {
            ChanSwitchDestroy(chanSwitch);
        }
        if (socketFd >= 0) {
            ::close(socketFd);
        }
    }

    void addMethods();
    // The parameters are null for a call that could not be parsed.
    void record(const std::string& method, const xmlrpc_c::paramList* params,
                const std::string& query, const std::string& body);
    void handle(TSession* session);
    void handleRpc(TSession* session, const TRequestInfo& request);
    // The body of an XML-RPC call; nothing, with the error answered, for a request that is not
    // a POST of a readable body within the size limit.
    std::optional<std::string> readCall(TSession* session, const TRequestInfo& request);
    // Answers a well-formed call as the mode says.
    void answerCall(TSession* session, const std::string& body, Mode current);
    // Listens on the loopback address at the port (0: a free one), which becomes this port.
    platform::Result<void> listenOnLoopback(std::uint16_t wantedPort);
    // The Abyss server on the listening socket, with its settings and the request handler.
    platform::Result<void> startHttpServer();
    void handlePage(TSession* session, std::string_view name);
    // Waits the slow-mode delay; false when the server is stopping.
    bool waitSlow();
};

namespace {

// One method of the registry, answering from a function of the suite's values.
class ValueMethod : public xmlrpc_c::method {
public:
    using Function = std::function<Dictionary(const Array&)>;
    explicit ValueMethod(Function function) : function_(std::move(function)) {}

    // Converts the parameters, calls the function and turns its dictionary back into an XML-RPC
    // value. Faults are thrown, and the registry makes the fault response from them.
    void execute(const xmlrpc_c::paramList& paramList, xmlrpc_c::value* resultP) override {
        Array params;
        for (unsigned i = 0; i < paramList.size(); ++i) {
            auto value = XmlRpcValue::fromXmlRpc(paramList[i]);
            if (!value) {
                // Parameters are counted from 1 in the text, so index 0 is reported as "parameter
                // 1".
                throw xmlrpc_c::fault("parameter " + std::to_string(i + 1) + ": " +
                                          value.error().message,
                                      xmlrpc_c::fault::CODE_TYPE);
            }
            params.push_back(std::move(*value));
        }
        const Dictionary reply = function_(params);
        // The result key decides: when it is present, fault keys in the same reply are not looked
        // at.
        if (auto result = reply.find(RemoteCaller::kResultKey); result != reply.end()) {
            auto value = XmlRpcValue::toXmlRpc(result->second);
            if (!value) {
                throw xmlrpc_c::fault("the answer cannot be sent: " + value.error().message,
                                      xmlrpc_c::fault::CODE_INTERNAL);
            }
            *resultP = *value;
            return;
        }
        // A reply with neither a result nor fault keys still becomes a fault, with code 0 and the
        // text "fault".
        const Value code = reply.count(RemoteCaller::kFaultCodeKey) != 0
                               ? reply.at(RemoteCaller::kFaultCodeKey)
                               : Value(0);
        const Value text = reply.count(RemoteCaller::kFaultStringKey) != 0
                               ? reply.at(RemoteCaller::kFaultStringKey)
                               : Value("fault");
        throw xmlrpc_c::fault(text.stringValue(),
                              static_cast<xmlrpc_c::fault::code_t>(code.intValue()));
    }

private:
    Function function_;
};

void addValueMethod(xmlrpc_c::registry& registry, const std::string& name,
                    ValueMethod::Function function) {
    // The methodPtr takes ownership of the new object, and the registry keeps it alive.
    registry.addMethod(name, xmlrpc_c::methodPtr(new ValueMethod(std::move(function))));
}

Dictionary badParameters(const std::string& text) {
    return {{RemoteCaller::kFaultCodeKey, kFaultBadParameters},
            {RemoteCaller::kFaultStringKey, text}};
}

} // namespace

// Each function captures this object, which owns the registry and so outlives them. The first
// three take no lock because the fixture no longer changes once requests arrive.
void DemoChannelServer::Impl::addMethods() {
    addValueMethod(registry, "getAllChannelsWithInfo",
                   [this](const Array& p) { return fixture.getAllChannelsWithInfo(p); });
    addValueMethod(registry, "getOffersForRecords",
                   [this](const Array& p) { return fixture.getOffersForRecords(p); });
    addValueMethod(registry, "registerNewClient",
                   [this](const Array& p) { return fixture.registerNewClient(p); });
    addValueMethod(registry, "demo.setMode", [this](const Array& p) -> Dictionary {
        const std::optional<Mode> newMode =
            !p.empty() && p[0].isString() ? modeFromName(*p[0].asString()) : std::nullopt;
        // The mode is tested before the count, so an empty parameter list is refused too. Nothing
        // is changed unless all the parameters fit.
        if (!newMode || p.size() > 2 || (p.size() == 2 && !p[1].isInteger())) {
            return badParameters(
                "demo.setMode takes \"normal\", \"fault\", \"malformed\" or \"slow\" "
                "and optionally the seconds of the slow mode");
        }
        std::lock_guard lock(mutex);
        mode = *newMode;
        // Without a second parameter the earlier delay stays. A negative one counts as no delay:
        // -3 becomes 0.
        if (p.size() == 2) {
            slowSeconds = std::max(0, p[1].intValue());
        }
        return {{RemoteCaller::kResultKey, true}};
    });
    addValueMethod(registry, "demo.clearCallLog", [this](const Array&) -> Dictionary {
        std::lock_guard lock(mutex);
        calls.clear();
        connections = 0;
        // Connections that are still open carry an old number; the new generation has them counted
        // again. After a clear, the next recorded call gets connection 1, even on what was
        // connection 3 before.
        ++callsGeneration;
        if (!callLog.empty()) {
            // A call log that cannot be written is reported by the next call's record().
            (void)platform::PropertyList::writeFile(callLog, Value(calls));
        }
        return {{RemoteCaller::kResultKey, true}};
    });
    // Counts connections with recorded calls since the last clear. As "demo." calls are not
    // recorded, asking does not change the answer.
    addValueMethod(registry, "demo.connectionCount", [this](const Array&) -> Dictionary {
        std::lock_guard lock(mutex);
        return {{RemoteCaller::kResultKey, connections}};
    });
}

// Appends one call to the log in memory and, if a path is set, writes the whole log again, so the
// file is a complete property list after each successful write. Writing under the lock keeps the
// file's order that of the calls, at a cost that grows with the log.
void DemoChannelServer::Impl::record(const std::string& method, const xmlrpc_c::paramList* params,
                                     const std::string& query, const std::string& body) {
    Array values;
    if (params != nullptr) {
        for (unsigned i = 0; i < params->size(); ++i) {
            // A parameter that cannot be converted is kept as a nil value, so the later ones keep
            // their positions.
            values.push_back(XmlRpcValue::fromXmlRpc((*params)[i]).value_or(Value()));
        }
    }
    Dictionary call{{"method", method}, {"debug", queryValue(query, "debug")},
                    {"query", query},   {"params", std::move(values)},
                    {"xml", body},      {"time", platform::Date::now()}};
    std::lock_guard lock(mutex);
    ThreadConnection& connection = threadConnection;
    // The first recorded call on a thread finds no log here and takes the next number, say 1;
    // further calls on that connection match both fields and keep the 1.
    if (connection.log != this || connection.logGeneration != callsGeneration) {
        connection = {this, callsGeneration, ++connections};
    }
    call["connection"] = connection.number;
    calls.push_back(Value(std::move(call)));
    if (!callLog.empty()) {
        if (const platform::Result<void> written =
                platform::PropertyList::writeFile(callLog, Value(calls));
            !written) {
            // A failed write is only logged: the call stays in memory and is still answered.
            platform::Log::write("demo-channel-server: call log: " + written.error().message);
        }
    }
}

bool DemoChannelServer::Impl::waitSlow() {
    std::unique_lock lock(mutex);
    // Read once at the start, so a change of the delay affects later calls and not this wait.
    const auto delay = std::chrono::seconds(slowSeconds);
    // The mutex is released while waiting, so other calls go on. A stop ends the wait early; with
    // a delay of 0 the outcome depends only on whether the server is already stopping.
    return !wake.wait_for(lock, delay, [this] { return stopping; });
}

// Reads, parses, records and answers one call. Recording comes before answering, so calls that are
// delayed, faulted or answered with broken XML show up in the log as well.
void DemoChannelServer::Impl::handleRpc(TSession* session, const TRequestInfo& request) {
    const std::optional<std::string> body = readCall(session, request);
    if (!body) {
        return;
    }
    const std::string query = request.query != nullptr ? request.query : "";

    std::string method;
    xmlrpc_c::paramList params;
    bool parsed = false;
    // Looked for before parsing: a body with a hazard never reaches the parser and is answered
    // with a parse fault naming it, whatever the mode.
    const std::string hazard = XmlRpcValue::parserHazard(*body);
    if (hazard.empty()) {
        try {
            xmlrpc_c::xml::parseCall(*body, &method, &params);
            parsed = true;
        } catch (const std::exception&) {
            // Parsing may have set the name before it failed. Cleared, the call is recorded with
            // an empty method and no parameters.
            method.clear();
        }
    }
    // Control calls are answered normally in every mode; otherwise a server in fault mode could
    // not be switched back by a call. A body that failed to parse never counts as one.
    const bool control = parsed && method.rfind("demo.", 0) == 0;
    if (!control) {
        record(method, parsed ? &params : nullptr, query, *body);
    }

    Mode current = Mode::Normal;
    if (!control) {
        // Copy the mode and let go of the lock before answering: waitSlow() locks the same mutex,
        // and locking it twice on one thread would deadlock.
        std::lock_guard lock(mutex);
        current = mode;
    }
    if (!hazard.empty()) {
        std::string response;
        xmlrpc_c::xml::generateResponse(
            xmlrpc_c::rpcOutcome(xmlrpc_c::fault(hazard, xmlrpc_c::fault::CODE_PARSE)), &response);
        // XML-RPC faults travel in a successful HTTP response, hence 200.
        sendBody(session, 200, "text/xml; charset=utf-8", response);
        return;
    }
    answerCall(session, *body, current);
}

std::optional<std::string> DemoChannelServer::Impl::readCall(TSession* session,
                                                             const TRequestInfo& request) {
    if (request.method != m_post) {
        sendError(session, 405, "XML-RPC calls are sent with POST.");
        return std::nullopt;
    }
    const char* lengthText = RequestHeaderValue(session, "content-length");
    if (lengthText == nullptr) {
        sendError(session, 411, "A Content-Length is needed.");
        return std::nullopt;
    }
    // Text without digits gives 0 and so an empty body. A number too large for the type comes out
    // as its maximum, which the limit below refuses.
    const std::size_t length = std::strtoull(lengthText, nullptr, 10);
    // Checked before readBody() reserves memory for the length. A body of exactly the limit is
    // still accepted.
    if (length > kMaxRequestBytes) {
        sendError(session, 413, "The call is too large.");
        return std::nullopt;
    }
    std::optional<std::string> body = readBody(session, length);
    if (!body) {
        sendError(session, 400, "The call could not be read.");
    }
    return body;
}

// Fault and malformed modes ignore the body; slow mode gives the same answer as normal mode, only
// later.
void DemoChannelServer::Impl::answerCall(TSession* session, const std::string& body, Mode current) {
    std::string response;
    switch (current) {
    case Mode::Fault:
        xmlrpc_c::xml::generateResponse(
            xmlrpc_c::rpcOutcome(xmlrpc_c::fault(
                "the demo server answers every call with a fault",
                static_cast<xmlrpc_c::fault::code_t>(DemoChannelServer::kFaultCode))),
            &response);
        break;
    case Mode::Malformed:
        // Sent with status 200 and its true length, so the HTTP exchange is complete and only the
        // XML is broken.
        response = kMalformedBody;
        break;
    case Mode::Slow:
        // When the server stops during the delay, answer at once without running the method, so
        // that this connection's thread can finish.
        if (!waitSlow()) {
            sendError(session, 503, "The server is stopping.");
            return;
        }
        registry.processCall(body, &response);
        break;
    case Mode::Normal:
        registry.processCall(body, &response);
        break;
    }
    sendBody(session, 200, "text/xml; charset=utf-8", response);
}

// A refused name, an unset folder and an unreadable file all give the same 404.
void DemoChannelServer::Impl::handlePage(TSession* session, std::string_view name) {
    if (!isPageName(name) || pagesFolder.empty()) {
        notFound(session);
        return;
    }
    const std::filesystem::path file = pagesFolder / std::string(name);
    platform::Result<std::string> read = platform::readWholeFile(file);
    if (!read) {
        notFound(session);
        return;
    }
    std::string contents = std::move(read).value();
    sendBody(session, 200, contentTypeFor(file), contents);
}

void DemoChannelServer::Impl::handle(TSession* session) {
    const TRequestInfo* request = nullptr;
    SessionGetRequestInfo(session, &request);
    const std::string_view path = request->uri != nullptr ? request->uri : "";
    constexpr std::string_view kPages = "/pages/";
    // Every method is let through to the RPC path, where readCall() answers anything but POST with
    // 405. A page asked for with anything but GET gets a 404 instead.
    if (path == DemoChannelServer::kRpcPath) {
        handleRpc(session, *request);
    } else if (path.rfind(kPages, 0) == 0 && request->method == m_get) {
        handlePage(session, path.substr(kPages.size()));
    } else {
        notFound(session);
    }
}

// Names match exactly, in lower case. The empty result is what makes demo.setMode refuse an
// unknown name.
std::optional<Mode> modeFromName(std::string_view name) {
    if (name == "normal") {
        return Mode::Normal;
    }
    if (name == "fault") {
        return Mode::Fault;
    }
    if (name == "malformed") {
        return Mode::Malformed;
    }
    if (name == "slow") {
        return Mode::Slow;
    }
    return std::nullopt;
}

std::string_view modeName(Mode mode) {
    switch (mode) {
    case Mode::Normal:
        return "normal";
    case Mode::Fault:
        return "fault";
    case Mode::Malformed:
        return "malformed";
    case Mode::Slow:
        return "slow";
    }
    // Reached only for a value outside the enumeration. With no default case above, the compiler
    // can warn when a new mode is not handled.
    return "normal";
}

DemoChannelServer::DemoChannelServer() : impl_(std::make_unique<Impl>()) {}

// Stops only a server that start() put on its own thread; whoever calls run() directly must stop
// it and wait for it to return first. The join matters because that thread uses impl_, and
// destroying a joinable std::thread ends the process.
DemoChannelServer::~DemoChannelServer() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
}

// Reads the fixture first, so a bad one fails before a socket is opened. SIGPIPE is ignored for
// the whole process, so that writing to a connection the client has closed gives an error instead
// of ending the program. Any later failure destroys the half-built server, which releases its
// socket.
platform::Result<std::unique_ptr<DemoChannelServer>>
DemoChannelServer::create(const Options& options) {
    platform::Result<ChannelFixture> fixture = ChannelFixture::readFile(options.fixture);
    if (!fixture) {
        return fixture.error();
    }
    ::signal(SIGPIPE, SIG_IGN);
    installWakeHandler();
    XmlRpcValue::raiseXmlSizeLimit();
    initAbyssOnce();

    std::unique_ptr<DemoChannelServer> server(new DemoChannelServer());
    Impl& impl = *server->impl_;
    impl.callLog = options.callLog;
    // Without a folder of its own the server looks beside the fixture: "demo/fixture.plist" gives
    // "demo/pages".
    impl.pagesFolder =
        options.pagesFolder.empty() ? options.fixture.parent_path() / "pages" : options.pagesFolder;
    impl.mode = options.mode;
    impl.slowSeconds = std::max(0, options.slowSeconds);
    // Must precede setting the address, because port 0 is replaced by the port the system picks.
    // Clients that connect from here on wait in the socket's queue until run() accepts them.
    if (const platform::Result<void> listening = impl.listenOnLoopback(options.port); !listening) {
        return listening.error();
    }
    server->port_ = impl.port;

    // Writes the final address into the fixture while no other thread can read it.
    fixture->setServerAddress(server->address());
    impl.fixture = std::move(*fixture);
    impl.addMethods();
    if (const platform::Result<void> started = impl.startHttpServer(); !started) {
        return started.error();
    }
    return server;
}

platform::Result<void> DemoChannelServer::Impl::listenOnLoopback(std::uint16_t wantedPort) {
    socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        // Keep errno at once, since building the message may change it.
        const int code = errno;
        return platform::Error{kErrorDomain, code, std::string("socket: ") + std::strerror(code)};
    }
    // Lets a restarted server take a fixed port again while old connections on it are still
    // winding down.
    const int on = 1;
    ::setsockopt(socketFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wantedPort);
    if (::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socketFd, 64) != 0) {
        const int code = errno;
        return platform::Error{kErrorDomain, code,
                               "cannot listen on 127.0.0.1:" + std::to_string(wantedPort) + ": " +
                                   std::strerror(code)};
    }
    // Ask which port was really bound: for a wanted port of 0 the structure now holds the chosen
    // one, in network byte order.
    socklen_t length = sizeof address;
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return {};
}

platform::Result<void> DemoChannelServer::Impl::startHttpServer() {
    std::string error;
    // Captures the text by reference, so each use reports the error taken last.
    const auto failed = [&error] { return platform::Error{kErrorDomain, 0, error}; };
    const char* abyssError = nullptr;
    ChanSwitchUnixCreateFd(socketFd, &chanSwitch, &abyssError);
    takeError(abyssError, error);
    if (!error.empty()) {
        return failed();
    }
    ServerCreateSwitch(&server, chanSwitch, &abyssError);
    takeError(abyssError, error);
    if (!error.empty()) {
        return failed();
    }
    // Set only after success; before that the destructor must not free the server.
    serverCreated = true;
    ServerSetName(&server, "demo-channel-server");
    ServerSetAdvertise(&server, false);
    // Keep-alive for all the calls of a synchronisation run (thousands of them), as a channel
    // server keeps it; an idle connection is closed after a second, so that stopping never
    // waits long for one.
    ServerSetKeepaliveMaxConn(&server, kMaxRequestsPerConnection);
    ServerSetKeepaliveTimeout(&server, 1);
    // Bounds how long a client that falls silent in the middle of a request can hold its thread.
    ServerSetTimeout(&server, 10);
    // A call delayed by slow mode occupies one of these places for its whole wait.
    ServerSetMaxConn(&server, 32);

    ServerReqHandler3 handler{};
    handler.userdata = this;
    handler.handleReqStackSize = kHandlerStackSize;
    // Abyss takes a plain function pointer, so the lambda captures nothing and reaches this object
    // through userdata.
    handler.handleReq = [](void* userdata, TSession* session, abyss_bool* handled) {
        *handled = true;
        // No exception may pass through Abyss, which is C code; each one ends here as a 500
        // response.
        try {
            static_cast<Impl*>(userdata)->handle(session);
        } catch (const std::exception& e) {
            platform::Log::write(std::string("demo-channel-server: ") + e.what());
            sendError(session, 500, "The server failed.");
        } catch (...) {
            sendError(session, 500, "The server failed.");
        }
    };
    abyss_bool added = false;
    ServerAddHandler3(&server, &handler, &added);
    if (!added) {
        error = "cannot add the request handler";
        return failed();
    }
    // A fallback only, as the handler above marks each request it receives as handled.
    ServerDefaultHandler(&server, notFound);
    // Comes after all the settings and before ServerRun(), which needs a server made ready here.
    ServerInit2(&server, &abyssError);
    takeError(abyssError, error);
    if (!error.empty()) {
        return failed();
    }
    return {};
}

std::string DemoChannelServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string DemoChannelServer::rpcUrl(bool debug) const {
    return address() + std::string(kRpcPath) + (debug ? "?debug=1" : "?debug=0");
}

// Blocks until the server has stopped. It serves once: a second call, or one after stop(), returns
// immediately.
void DemoChannelServer::run() {
    {
        // Testing and setting under one lock settles a race with stop(): either stop() sees "ran"
        // with a valid thread, or this sees "stopping" and never serves.
        std::lock_guard lock(impl_->mutex);
        if (impl_->ran || impl_->stopping) {
            return;
        }
        impl_->ran = true;
        impl_->runThread = pthread_self();
    }
    // Called without the lock, which the request threads need for recording and for the mode.
    ServerRun(&impl_->server);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->returned = true;
    }
    impl_->wake.notify_all();
}

void DemoChannelServer::start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

// May be called repeatedly and from several threads: the first call asks Abyss to end, and each
// one waits for run() to return. If run() was never entered there is nothing to wait for, and a
// later run() returns at once.
void DemoChannelServer::stop() {
    std::unique_lock lock(impl_->mutex);
    const bool first = !impl_->stopping;
    impl_->stopping = true;
    // Ends the waits of slow calls, whose predicate is now true.
    impl_->wake.notify_all();
    if (first) {
        ServerTerminate(&impl_->server);
    }
    // ServerRun sees the request when its wait for a connection ends: a signal interrupts
    // that wait; a connection ends it too, should the signal come just before the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int attempt = 0; impl_->ran && !impl_->returned; ++attempt) {
        if (attempt == 0) {
            // The thread is sure to exist still: it must take this lock to set "returned" before
            // it can finish, and the lock is held here.
            pthread_kill(impl_->runThread, kWakeSignal);
        } else {
            // Let go of the lock while connecting, so that run() can report its return meanwhile.
            lock.unlock();
            connectOnce(port_);
            lock.lock();
        }
        // Tries again every 250 milliseconds, about 40 times within the ten seconds. After that it
        // gives up and returns, even though run() may still be busy.
        if (impl_->wake.wait_for(lock, std::chrono::milliseconds(250),
                                 [this] { return impl_->returned; }) ||
            std::chrono::steady_clock::now() > giveUp) {
            break;
        }
    }
}

// Takes effect for calls that have not read the mode yet; one already waiting in slow mode keeps
// its delay. Unlike demo.setMode without seconds, this replaces the delay each time.
void DemoChannelServer::setMode(Mode mode, int slowSeconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = mode;
    impl_->slowSeconds = std::max(0, slowSeconds);
}

Mode DemoChannelServer::mode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mode;
}

platform::Array DemoChannelServer::calls() const {
    std::lock_guard lock(impl_->mutex);
    // The copy is made before the lock is released, so the caller gets a snapshot that later calls
    // do not change.
    return impl_->calls;
}

} // namespace demo
