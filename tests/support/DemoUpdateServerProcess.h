#pragma once

// The demo update-information server as a child process for integration tests: started on a
// free port of 127.0.0.1 with a fixture root and a request log in a temporary folder, stopped
// (SIGTERM, then SIGKILL after a bounded wait) when the object goes. Also a small HTTP GET
// through libcurl.
//
// The test target needs DEMO_UPDATE_SERVER_PATH, the path of the program, and libcurl:
//   target_compile_definitions(<test> PRIVATE
//       DEMO_UPDATE_SERVER_PATH="$<TARGET_FILE:demo-update-server>")
//   add_dependencies(<test> demo-update-server)

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef DEMO_UPDATE_SERVER_PATH
#error "DEMO_UPDATE_SERVER_PATH must name the demo-update-server program"
#endif

namespace demoupdate::testing {

// The fixture tree the demo serves (resources/demo/updates, found from the tests' fixtures).
inline std::filesystem::path demoUpdatesFolder() {
    return (std::filesystem::path(SUITE_FIXTURES_DIR) / ".." / ".." / "resources" / "demo" /
            "updates")
        .lexically_normal();
}

struct HttpAnswer {
    CURLcode result = CURLE_OK; // the transfer's outcome
    long status = 0;            // 0 when no reply came
    std::string body;
    std::string contentType;
};

// GET (or another method without a body) of a URL as written: the path is sent as it is, so
// ".." segments reach the server.
inline HttpAnswer httpGet(const std::string& url, const char* method = nullptr,
                          long timeoutSeconds = 10) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (method != nullptr) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    answer.result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    answer.contentType = type != nullptr ? type : "";
    curl_easy_cleanup(curl);
    return answer;
}

struct DemoUpdateServerOptions {
    std::filesystem::path root = demoUpdatesFolder();
    std::string mode = "normal"; // normal, broken, http-error, slow, drop
    int slowSeconds = 5;
    std::string only; // the mode only for requests whose "path?query" holds this text
};

class DemoUpdateServerProcess {
public:
    using Options = DemoUpdateServerOptions;
    static constexpr std::string_view kListPath = "/dsc/du/01/DriverUpdateInfo";

    // Starts the server and waits (at most 10 s) for its "listening on" line; throws
    // std::runtime_error when it does not come.
    explicit DemoUpdateServerProcess(Options options = {}) : options_(std::move(options)) {
        start();
    }
    ~DemoUpdateServerProcess() { stop(); }
    DemoUpdateServerProcess(const DemoUpdateServerProcess&) = delete;
    DemoUpdateServerProcess& operator=(const DemoUpdateServerProcess&) = delete;

    std::uint16_t port() const { return process_.port(); }
    // "http://127.0.0.1:PORT", the value for FETCHWELL_UPDATE_SERVER.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port()); }
    // The list address of a CTI as the navigator forms it by default.
    std::string listUrl(std::string_view query) const {
        return address() + std::string(kListPath) + "?" + std::string(query);
    }
    const std::filesystem::path& requestLogPath() const { return requestLog_; }

    // The request-log lines so far ("GET <path?query> <status>").
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(requestLog_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Switches the mode of the running server; false when it did not take it. The query
    // values are sent as given (percent-encode "=" and "&" in "only").
    bool setMode(std::string_view mode, int slowSeconds = -1, std::string_view onlyEncoded = {}) {
        std::string url = address() + "/_demo/mode?set=" + std::string(mode);
        if (slowSeconds >= 0) {
            url += "&seconds=" + std::to_string(slowSeconds);
        }
        if (!onlyEncoded.empty()) {
            url += "&only=" + std::string(onlyEncoded);
        }
        return httpGet(url).status == 200;
    }
    bool clearRequests() { return httpGet(address() + "/_demo/clear-log").status == 200; }

    // Sends SIGTERM and waits up to 10 s, then SIGKILL. The exit status of waitpid, or -1
    // when the server had to be killed or was not running.
    int stop() { return process_.stop(); }

    // Runs the program with the arguments to its end (at most 10 s) and answers its exit
    // status, or -1.
    static int runToEnd(std::vector<std::string> args) {
        args.insert(args.begin(), DEMO_UPDATE_SERVER_PATH);
        return suite::testing::ServerProcess::runToEnd(std::move(args));
    }

private:
    void start() {
        requestLog_ = dir_.path() / "requests.log";
        std::vector<std::string> args{DEMO_UPDATE_SERVER_PATH,
                                      "--port",
                                      "0",
                                      "--root",
                                      options_.root.string(),
                                      "--request-log",
                                      requestLog_.string(),
                                      "--mode",
                                      options_.mode,
                                      "--slow-seconds",
                                      std::to_string(options_.slowSeconds)};
        if (!options_.only.empty()) {
            args.insert(args.end(), {"--only", options_.only});
        }
        process_.start(std::move(args), "demo-update-server");
    }

    Options options_;
    platform::testing::TempDir dir_;
    std::filesystem::path requestLog_;
    suite::testing::ServerProcess process_;
};

} // namespace demoupdate::testing
