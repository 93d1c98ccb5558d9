#pragma once

#include "platform/Error.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace demo {

// The demo update-information server: plain HTTP on 127.0.0.1 (cpp-httplib), serving a fixture
// tree ("root"):
//   GET kListPath?...CTI=<n>...  the list of that CTI from root/lists/ (see listFileName), with
//                                every kServerPlaceholder replaced by address(), so the lists
//                                can name the information files and packages of this server;
//   GET /<path>                  the file root/<path>; ".." segments and anything whose real
//                                path (symbolic links followed) lies outside the root are
//                                refused with 403, missing files and folders are 404;
//   GET kControlPrefix...        run-time control, never logged and never faulted:
//       mode?set=NAME[&seconds=N][&only=TEXT]  switches the mode (as the options below)
//       clear-log                              empties the request log
// Only GET (and HEAD) are served; other methods are 405.
//
// Modes (every request, or only those whose "path?query" contains the "only" text):
//   normal      as the fixture says;
//   broken      status 200, the first half of the body followed by bytes that are not UTF-8
//               (a list that cannot be decoded, a property list cut short);
//   http-error  status kHttpErrorStatus with a short text body;
//   slow        as normal after slowSeconds (at most kMaxSlowSeconds; stop() cuts it short);
//   drop        status 200 and the full length announced, but the connection closes after
//               half the body (the client sees a failed transfer).
//
// Request log: one line per served request, "METHOD <path?query> <status>", written (and
// flushed) before the reply is sent, so a client that has its reply finds its line.
class DemoUpdateServer {
public:
    enum class Mode { Normal, Broken, HttpError, Slow, Drop };

    static constexpr std::string_view kListPath = "/dsc/du/01/DriverUpdateInfo";
    static constexpr std::string_view kControlPrefix = "/_demo/";
    static constexpr std::string_view kServerPlaceholder = "<SERVER>";
    static constexpr int kHttpErrorStatus = 500;
    static constexpr int kMaxSlowSeconds = 60;

    struct Options {
        std::uint16_t port = 0; // 0: a free port
        std::filesystem::path root;
        std::filesystem::path requestLog; // empty: requests are kept in memory only
        Mode mode = Mode::Normal;
        int slowSeconds = 5;
        std::string only; // empty: the mode applies to every request
    };

    static std::optional<Mode> modeFromName(std::string_view name);
    static std::string_view modeName(Mode mode);

    // The file below root/lists/ that answers a CTI: 61 "SoftwareList.txt", 60
    // "ModelList.txt", 64 "RCXFileList.txt", 63 "FirmwareInformation.txt"; absent otherwise.
    static std::optional<std::string> listFileName(std::string_view cti);

    // The file that a decoded request path names below the (canonical) root, or absent when
    // the path leaves the root: a "." or ".." segment, a NUL or backslash, or a real path
    // outside the root. Existence is not checked here beyond following links.
    static std::optional<std::filesystem::path> resolveBelow(const std::filesystem::path& root,
                                                             std::string_view path);

    // Checks the root and binds 127.0.0.1; the server, or the error that says why not. SIGPIPE
    // is ignored from here on, as a client that gives up must not end the process.
    static constexpr const char* kErrorDomain = "DemoUpdateServer";
    static platform::Result<std::unique_ptr<DemoUpdateServer>> create(const Options& options);
    ~DemoUpdateServer();
    DemoUpdateServer(const DemoUpdateServer&) = delete;
    DemoUpdateServer& operator=(const DemoUpdateServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string address() const;

    // Serves until stop(); once per server.
    void run();
    // run() on a thread of its own; the destructor stops and joins it.
    void start();
    // Makes run() return: slow replies are cut short, replies in progress are finished. Any
    // thread but run()'s may call it; not from a signal handler.
    void stop();

    void setMode(Mode mode, int slowSeconds, std::string only = {});
    Mode mode() const;
    // The request-log lines so far.
    std::vector<std::string> requests() const;

private:
    DemoUpdateServer();

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    bool handleControl(const httplib::Request& request, httplib::Response& response);
    Reply answer(const httplib::Request& request) const;
    Reply answerList(const httplib::Request& request) const;
    Reply answerFile(const httplib::Request& request) const;
    void record(const std::string& line);
    void clearLog();
    // Waits the slow-mode delay; false when the server is stopping.
    bool waitSlow(int seconds);

    std::unique_ptr<httplib::Server> server_;
    std::filesystem::path root_;
    std::filesystem::path requestLogPath_;
    std::uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Mode mode_ = Mode::Normal;
    int slowSeconds_ = 5;
    std::string only_;
    bool stopping_ = false;
    bool started_ = false;
    bool returned_ = false;
    std::vector<std::string> requests_;
    std::ofstream requestLog_;
};

} // namespace demo
