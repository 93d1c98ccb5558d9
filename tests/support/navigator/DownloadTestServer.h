#pragma once

// An HTTP server on 127.0.0.1 for the download tests: files by path, each with an optional
// Content-Disposition, a number of failing answers before the good one, a body sent without a
// length, and a slow body that waits until the test releases it or the client goes away.

#include "tests/support/navigator/LoopbackServerThread.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fwltest {

class DownloadTestServer {
public:
    struct File {
        std::string body;
        std::string contentDisposition;
        // This many requests are answered with status 500 before the body is served.
        int failuresFirst = 0;
        // Sent in chunks without a Content-Length.
        bool chunked = false;
        // The first chunk goes out, then the rest waits for release() (bounded).
        bool slow = false;
    };

    DownloadTestServer() = default;
    ~DownloadTestServer() { release(); }
    DownloadTestServer(const DownloadTestServer&) = delete;
    DownloadTestServer& operator=(const DownloadTestServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    void put(const std::string& path, File file) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(file);
    }
    void remove(const std::string& path) {
        std::lock_guard lock(mutex_);
        files_.erase(path);
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool slowBodyStarted() const { return slowStarted_; }
    void release() { released_ = true; }

private:
    void serve(const httplib::Request& request, httplib::Response& response) {
        File file;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request.path);
            const auto it = files_.find(request.path);
            if (it == files_.end()) {
                response.status = 404;
                return;
            }
            if (it->second.failuresFirst > 0) {
                --it->second.failuresFirst;
                response.status = 500;
                response.set_content("failing", "text/plain");
                return;
            }
            file = it->second;
        }
        if (!file.contentDisposition.empty())
            response.set_header("Content-Disposition", file.contentDisposition);
        if (!file.chunked && !file.slow) {
            response.set_content(file.body, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider(
            "application/octet-stream",
            [this, file, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                const std::size_t chunk = 64 * 1024;
                if (sent >= file.body.size()) {
                    sink.done();
                    return true;
                }
                if (file.slow && sent > 0) {
                    slowStarted_ = true;
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!released_ && sink.is_writable() &&
                           std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (!released_)
                        return false;
                }
                const std::size_t n = std::min(chunk, file.body.size() - sent);
                if (!sink.write(file.body.data() + sent, n))
                    return false;
                sent += n;
                return true;
            });
    }

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::vector<std::string> requests_;
    std::atomic<bool> slowStarted_{false};
    std::atomic<bool> released_{false};
    // Last, so it is made after and stopped before everything its handler reads.
    LoopbackServerThread server_{[this](const httplib::Request& request,
                                        httplib::Response& response) { serve(request, response); }};
};

} // namespace fwltest
