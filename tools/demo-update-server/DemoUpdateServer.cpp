/*
 * Serves a folder over local HTTP and spoils the replies on demand, so a client can be tried
 * against failures. create() prepares and binds, run() listens, and handle() receives each
 * request: control calls change the mode or clear the log, while others are answered from the
 * folder, altered by the mode, logged and then sent. The mutex guards the mode settings, the
 * request log and the three life-cycle flags, and the condition variable lets stop() cut slow
 * replies short. The root and the port are fixed before serving starts and are read without the
 * lock.
 */
#include "tools/demo-update-server/DemoUpdateServer.h"

#include "platform/AtomicFile.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>

namespace demo {

namespace fs = std::filesystem;

namespace {

// Bytes that are never part of UTF-8 text; they end a broken body.
constexpr std::string_view kNotUtf8 = "\xff\xfe\xfd";

std::string contentTypeFor(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".txt") {
        return "text/plain; charset=utf-8";
    }
    if (ext == ".xml" || ext == ".plist") {
        return "text/xml; charset=utf-8";
    }
    if (ext == ".html" || ext == ".htm") {
        return "text/html; charset=utf-8";
    }
    if (ext == ".zip") {
        return "application/zip";
    }
    if (ext == ".deb") {
        return "application/vnd.debian.binary-package";
    }
    return "application/octet-stream";
}

// The search resumes behind the inserted text, so a replacement that contains the target is not
// replaced again. The target must not be empty, as it would match without end.
std::string replaceAll(std::string text, std::string_view target, std::string_view replacement) {
    for (std::size_t at = text.find(target); at != std::string::npos;
         at = text.find(target, at + replacement.size())) {
        text.replace(at, target.size(), replacement);
    }
    return text;
}

// Compares whole path components: /srv/root2 is not below /srv/root, though a plain text
// comparison would say so.
bool startsWith(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty() && std::next(q) == prefix.end()) {
            return true; // a trailing separator of the prefix
        }
        // A path shorter than the prefix ends here, before its end iterator is read.
        if (p == path.end() || *p != *q) {
            return false;
        }
    }
    return true;
}

// Takes the whole text or nothing: "60" gives 60, while "61", "-1" and "5s" are refused.
std::optional<int> parseSeconds(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > DemoUpdateServer::kMaxSlowSeconds) {
        return std::nullopt;
    }
    return value;
}

// Moves a value to the nearest limit where parseSeconds would refuse it: 90 becomes 60, and -3
// becomes 0.
int clampSeconds(int seconds) {
    return std::clamp(seconds, 0, DemoUpdateServer::kMaxSlowSeconds);
}

} // namespace

// Compares against modeName, so the spellings live in one place; a new mode must be added to this
// list as well.
std::optional<DemoUpdateServer::Mode> DemoUpdateServer::modeFromName(std::string_view name) {
    for (Mode mode : {Mode::Normal, Mode::Broken, Mode::HttpError, Mode::Slow, Mode::Drop}) {
        if (modeName(mode) == name) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view DemoUpdateServer::modeName(Mode mode) {
    switch (mode) {
    case Mode::Normal:
        return "normal";
    case Mode::Broken:
        return "broken";
    case Mode::HttpError:
        return "http-error";
    case Mode::Slow:
        return "slow";
    case Mode::Drop:
        return "drop";
    }
    return "normal";
}

std::optional<std::string> DemoUpdateServer::listFileName(std::string_view cti) {
    if (cti == "61") {
        return "SoftwareList.txt";
    }
    if (cti == "60") {
        return "ModelList.txt";
    }
    if (cti == "64") {
        return "RCXFileList.txt";
    }
    if (cti == "63") {
        return "FirmwareInformation.txt";
    }
    return std::nullopt;
}

std::optional<fs::path> DemoUpdateServer::resolveBelow(const fs::path& root,
                                                       std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    fs::path relative;
    while (!path.empty()) {
        // Without a further slash find gives npos, and the minimum turns that into the rest of the
        // path.
        const std::size_t end = std::min(path.find('/'), path.size());
        const std::string_view segment = path.substr(0, end);
        // Drops the segment and its slash, without running past the end on the last one. "/a//b"
        // yields "", "a", "", "b", and the empty ones are skipped.
        path.remove_prefix(std::min(end + 1, path.size()));
        if (segment.empty()) {
            continue;
        }
        // The explicit length 2 is needed because the NUL would otherwise end the search set
        // before the backslash.
        if (segment == "." || segment == ".." ||
            segment.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos) {
            return std::nullopt;
        }
        relative /= std::string(segment);
    }
    std::error_code ec;
    // Follows the links of the part that exists and accepts a missing rest, so a missing file
    // still yields a path and the caller can answer 404 instead of 403. The comparison with the
    // root comes after this, as a link may lead outside.
    const fs::path real = fs::weakly_canonical(root / relative, ec);
    if (ec || !startsWith(real, root)) {
        return std::nullopt;
    }
    return real;
}

DemoUpdateServer::DemoUpdateServer() : server_(std::make_unique<httplib::Server>()) {}

// Covers the thread made by start(). A run() called on another thread must have returned before
// the object is destroyed.
DemoUpdateServer::~DemoUpdateServer() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
}

platform::Result<std::unique_ptr<DemoUpdateServer>>
DemoUpdateServer::create(const Options& options) {
    const auto refused = [](std::string why) {
        return platform::Error{kErrorDomain, 0, std::move(why)};
    };
    std::error_code ec;
    // Has to be canonical because resolveBelow compares resolved paths with it; with a link left
    // in the root, files inside would look as if they lay outside.
    const fs::path root = fs::canonical(options.root, ec);
    if (ec || !fs::is_directory(root, ec)) {
        return refused("the root " + options.root.string() + " is not a folder");
    }
    ::signal(SIGPIPE, SIG_IGN);

    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<DemoUpdateServer> server(new DemoUpdateServer());
    server->root_ = root;
    server->mode_ = options.mode;
    server->slowSeconds_ = clampSeconds(options.slowSeconds);
    server->only_ = options.only;
    server->requestLogPath_ = options.requestLog;
    if (!options.requestLog.empty()) {
        // Opening empties a log left by an earlier run.
        server->requestLog_.open(options.requestLog, std::ios::out | std::ios::trunc);
        if (!server->requestLog_) {
            return refused("cannot write the request log " + options.requestLog.string());
        }
    }

    httplib::Server& http = *server->server_;
    // One request per connection, so that stopping never waits for an idle connection.
    http.set_keep_alive_max_count(1);
    // Limits a request body to 1048576 bytes.
    http.set_payload_max_length(std::size_t{1} << 20);
    // The library's default also sets SO_REUSEPORT, with which a second server could share a
    // port in use; only SO_REUSEADDR here.
    http.set_socket_options([](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // The handler keeps a plain pointer, which stays valid because the object owns the HTTP server
    // and returning the unique_ptr does not move the object.
    DemoUpdateServer* self = server.get();
    http.set_pre_routing_handler(
        [self](const httplib::Request& request, httplib::Response& response) {
            // A failure while answering becomes a 500 with its message. If it happens before
            // record(), the request leaves no log line.
            try {
                self->handle(request, response);
            } catch (const std::exception& e) {
                response.status = 500;
                response.set_content(std::string("demo update server failed: ") + e.what() + "\n",
                                     "text/plain; charset=utf-8");
            }
            // Ends the library's own routing for all requests, which is how other methods reach
            // answer() and get their 405.
            return httplib::Server::HandlerResponse::Handled;
        });

    // Bound here and not in run(), so a port in use is reported by create(), and port() and
    // address() are right before serving starts.
    if (options.port == 0) {
        const int port = http.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            return refused("cannot listen on 127.0.0.1");
        }
        server->port_ = static_cast<std::uint16_t>(port);
    } else {
        if (!http.bind_to_port("127.0.0.1", options.port)) {
            return refused("cannot listen on 127.0.0.1:" + std::to_string(options.port));
        }
        server->port_ = options.port;
    }
    return server;
}

std::string DemoUpdateServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void DemoUpdateServer::run() {
    {
        std::lock_guard lock(mutex_);
        // A stop() that came first wins: run() then returns without listening. A second run()
        // returns here too.
        if (stopping_ || started_) {
            return;
        }
        started_ = true;
    }
    // Called without the lock, since the handlers take it while this call is serving.
    server_->listen_after_bind();
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so stop() cannot miss the change between testing it and going to
        // sleep.
        returned_ = true;
    }
    wake_.notify_all();
}

void DemoUpdateServer::start() {
    // Does nothing when the thread was already started.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

void DemoUpdateServer::stop() {
    std::unique_lock lock(mutex_);
    // Set before anything else, so that a run() still to come gives up and waitSlow() ends its
    // wait.
    stopping_ = true;
    wake_.notify_all();
    // The server takes the request only once it listens, and only once (a second request
    // while it winds down is a fault of the library): wait for the listening, then ask.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool asked = false;
    // Returns at once if run() has not started or is already over. Otherwise it waits for run() to
    // end, for about ten seconds at most.
    while (started_ && !returned_ && std::chrono::steady_clock::now() < giveUp) {
        if (!asked && server_->is_running()) {
            server_->stop();
            asked = true;
        }
        // Wakes every 10 ms because nothing signals that the library has begun to listen. The wait
        // releases the lock, which requests in progress need to finish.
        wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return returned_; });
    }
}

// Replaces all three settings together: leaving out the filter clears an earlier one, and the mode
// then applies to every request.
void DemoUpdateServer::setMode(Mode mode, int slowSeconds, std::string only) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    slowSeconds_ = clampSeconds(slowSeconds);
    only_ = std::move(only);
}

DemoUpdateServer::Mode DemoUpdateServer::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::vector<std::string> DemoUpdateServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void DemoUpdateServer::record(const std::string& line) {
    std::lock_guard lock(mutex_);
    requests_.push_back(line);
    if (requestLog_.is_open()) {
        requestLog_ << line << '\n';
        requestLog_.flush();
    }
}

void DemoUpdateServer::clearLog() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    if (requestLog_.is_open()) {
        // Closing and reopening with trunc is what empties the file; the stream stays ready for
        // the next record().
        requestLog_.close();
        requestLog_.open(requestLogPath_, std::ios::out | std::ios::trunc);
    }
}

bool DemoUpdateServer::waitSlow(int seconds) {
    std::unique_lock lock(mutex_);
    // The predicate is true when the server is stopping, so the negation gives true for a delay
    // that ran its full time.
    return !wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_; });
}

bool DemoUpdateServer::handleControl(const httplib::Request& request, httplib::Response& response) {
    // handle() has checked the prefix already. "/_demo/mode" leaves "mode".
    const std::string_view command = std::string_view(request.path).substr(kControlPrefix.size());
    auto reply = [&response](int status, const std::string& text) {
        response.status = status;
        response.set_content(text + "\n", "text/plain; charset=utf-8");
        return true;
    };
    if (command == "clear-log") {
        clearLog();
        return reply(200, "ok");
    }
    if (command != "mode") {
        return reply(404, "unknown control " + std::string(command));
    }
    const std::optional<Mode> mode = modeFromName(request.get_param_value("set"));
    if (!mode) {
        return reply(400, "set= takes normal, broken, http-error, slow or drop");
    }
    // Without a seconds parameter the current delay is kept. It is copied in a short locked block
    // because setMode() takes the same mutex, which cannot be locked twice by one thread.
    int seconds = 0;
    {
        std::lock_guard lock(mutex_);
        seconds = slowSeconds_;
    }
    if (request.has_param("seconds")) {
        const std::optional<int> parsed = parseSeconds(request.get_param_value("seconds"));
        if (!parsed) {
            return reply(400, "seconds= takes 0 to " + std::to_string(kMaxSlowSeconds));
        }
        seconds = *parsed;
    }
    // A missing "only" arrives as empty text and so removes the filter.
    setMode(*mode, seconds, request.get_param_value("only"));
    return reply(200, "mode " + std::string(modeName(*mode)));
}

DemoUpdateServer::Reply DemoUpdateServer::answerList(const httplib::Request& request) const {
    // A query without CTI is a 400; an unknown CTI, or a list that is absent or unreadable, is a
    // 404.
    if (!request.has_param("CTI")) {
        return {400, "no CTI in the query\n", "text/plain; charset=utf-8"};
    }
    const std::optional<std::string> name = listFileName(request.get_param_value("CTI"));
    if (!name) {
        return {404, "no such list\n", "text/plain; charset=utf-8"};
    }
    // The name comes from a fixed table, but the list may be a link, so it passes the same root
    // check as other files.
    const std::optional<fs::path> file = resolveBelow(root_, "/lists/" + *name);
    if (!file || !fs::is_regular_file(*file)) {
        return {404, "no such list\n", "text/plain; charset=utf-8"};
    }
    platform::Result<std::string> contents = platform::readWholeFile(*file);
    if (!contents) {
        return {404, "no such list\n", "text/plain; charset=utf-8"};
    }
    // The placeholder is filled in per request, because the port may be one the system picked.
    return {200, replaceAll(std::move(contents).value(), kServerPlaceholder, address()),
            "text/plain; charset=utf-8"};
}

DemoUpdateServer::Reply DemoUpdateServer::answerFile(const httplib::Request& request) const {
    const std::optional<fs::path> file = resolveBelow(root_, request.path);
    if (!file) {
        return {403, "outside the served folder\n", "text/plain; charset=utf-8"};
    }
    // With an error code a failed lookup counts as "not a file" and gives 404 instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) {
        return {404, "no such file\n", "text/plain; charset=utf-8"};
    }
    platform::Result<std::string> contents = platform::readWholeFile(*file);
    if (!contents) {
        return {404, "no such file\n", "text/plain; charset=utf-8"};
    }
    return {200, std::move(contents).value(), contentTypeFor(*file)};
}

DemoUpdateServer::Reply DemoUpdateServer::answer(const httplib::Request& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        return {405, "only GET is served\n", "text/plain; charset=utf-8"};
    }
    // Tested before the file lookup, so a file at this same path below the root is not served.
    if (request.path == kListPath) {
        return answerList(request);
    }
    return answerFile(request);
}

void DemoUpdateServer::handle(const httplib::Request& request, httplib::Response& response) {
    // Handled before the mode is looked at, so a client can still switch the mode while replies
    // are being spoiled.
    if (std::string_view(request.path).starts_with(kControlPrefix)) {
        handleControl(request, response);
        return;
    }
    Reply reply = answer(request);

    Mode mode = Mode::Normal;
    int seconds = 0;
    {
        // Filter, mode and delay are read under one lock, so a setMode() during the request cannot
        // mix old and new settings. The filter sees the query too: "CTI=61" touches that list
        // alone.
        std::lock_guard lock(mutex_);
        if (only_.empty() || request.target.find(only_) != std::string::npos) {
            mode = mode_;
        }
        seconds = slowSeconds_;
    }
    switch (mode) {
    case Mode::Broken:
        // Error replies pass unchanged. A body of 100 bytes becomes its first 50 plus the 3
        // invalid ones, 53 in all, and its announced length matches, so the transfer itself
        // succeeds.
        if (reply.status == 200) {
            reply.body.resize(reply.body.size() / 2);
            reply.body += kNotUtf8;
        }
        break;
    case Mode::HttpError:
        // Replaces the whole reply, so a missing file is reported and logged as 500 too.
        reply = {kHttpErrorStatus, "demo update server: internal error\n",
                 "text/plain; charset=utf-8"};
        break;
    case Mode::Normal:
    case Mode::Slow:
    case Mode::Drop:
        break;
    }
    // Comes after the mode has altered the status and before the delay, so a slow request is in
    // the log while its client still waits. A dropped reply is logged with its ordinary status.
    record(request.method + " " + request.target + " " + std::to_string(reply.status));

    if (mode == Mode::Slow) {
        // The result is not needed: when the server is stopping, the reply is simply sent early.
        waitSlow(seconds);
    }
    response.status = reply.status;
    if (mode == Mode::Drop) {
        // The full length is announced; after half the body the provider gives up, and the
        // server closes the connection.
        const std::size_t half = reply.body.size() / 2;
        // An empty body is announced as 1 byte, since a length of 0 would count as a complete
        // transfer. Both sizes are taken before the body is moved into the provider.
        const std::size_t announced = std::max<std::size_t>(reply.body.size(), 1);
        response.set_content_provider(
            announced, reply.contentType,
            [body = std::move(reply.body), half](std::size_t offset, std::size_t,
                                                 httplib::DataSink& sink) {
                // For a body of 100 bytes, the call at offset 0 writes 50 and returns true; the
                // next, at offset 50, returns false with 50 bytes still owed. With half at 0 the
                // first call already fails.
                if (offset < half) {
                    sink.write(body.data() + offset, half - offset);
                    return true;
                }
                return false;
            });
        return;
    }
    response.set_content(std::move(reply.body), reply.contentType);
}

} // namespace demo
