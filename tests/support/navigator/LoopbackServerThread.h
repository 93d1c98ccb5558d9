#pragma once

// An httplib server on a free port of 127.0.0.1, serving every GET with one handler on its own
// thread from construction to destruction. The test servers beside it hold one as their last
// member, so it stops (and its handler threads end) before the state the handler reads goes.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace fwltest {

class LoopbackServerThread {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServerThread(Handler handler) {
        server_.Get(".*", std::move(handler));
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing before the accept loop runs, so wait for it (bounded).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServerThread() {
        server_.stop();
        thread_.join();
    }
    LoopbackServerThread(const LoopbackServerThread&) = delete;
    LoopbackServerThread& operator=(const LoopbackServerThread&) = delete;

    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

} // namespace fwltest
