#pragma once

// A small HTTP server on 127.0.0.1 for the fetcher and request tests: fixed answers by path,
// a log of the requests it received, and a slow answer that the test releases.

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

class LoopbackHTTPServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        // Set: the body is sent only after release() (or after a bounded wait).
        bool slow = false;
        // Set: a redirect to this address.
        std::string location;

        static Answer withStatus(int status, std::string body) {
            Answer answer;
            answer.status = status;
            answer.body = std::move(body);
            return answer;
        }
        static Answer redirect(std::string location) {
            Answer answer;
            answer.status = 302;
            answer.location = std::move(location);
            return answer;
        }
        static Answer slowly(std::string body) {
            Answer answer;
            answer.slow = true;
            answer.body = std::move(body);
            return answer;
        }
    };

    LoopbackHTTPServer() = default;
    ~LoopbackHTTPServer() { release(); }
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return server_.port(); }
    std::string url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + pathAndQuery;
    }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    void answer(const std::string& path, std::string body) {
        Answer plain;
        plain.body = std::move(body);
        answer(path, std::move(plain));
    }

    // "path?query" of every request received, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // True once a slow answer has begun.
    bool slowAnswerStarted() const { return slowStarted_; }
    void release() { released_ = true; }

private:
    void serve(const httplib::Request& request, httplib::Response& response) {
        Answer found;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request.target);
            const auto it = answers_.find(request.path);
            if (it == answers_.end()) {
                response.status = 404;
                return;
            }
            found = it->second;
        }
        response.status = found.status;
        if (!found.location.empty()) {
            response.set_header("Location", found.location);
            return;
        }
        if (!found.slow) {
            response.set_content(found.body, found.contentType.c_str());
            return;
        }
        response.set_chunked_content_provider(
            found.contentType.c_str(),
            [this, body = found.body](std::size_t, httplib::DataSink& sink) {
                slowStarted_ = true;
                // Bounded: a test that never releases still ends.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!released_ && std::chrono::steady_clock::now() < deadline &&
                       sink.is_writable())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            });
    }

    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
    std::atomic<bool> slowStarted_{false};
    std::atomic<bool> released_{false};
    // Last, so it is made after and stopped before everything its handler reads.
    LoopbackServerThread server_{[this](const httplib::Request& request,
                                        httplib::Response& response) { serve(request, response); }};
};

} // namespace fwltest
