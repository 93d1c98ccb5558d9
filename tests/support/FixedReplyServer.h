#pragma once

// An HTTP server on 127.0.0.1 that answers every request with one fixed XML body (HTTP 200,
// or another status), for replies that no well-behaved server sends. The body's length is
// announced in the head, or left to the end of the connection. It serves on a thread of its own, so
// a program started as a child process can call it while the test waits; every wait is bounded, and
// the server stops with the object.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace channelservice::testing {

class FixedReplyServer {
public:
    enum class Length { Announced, Unannounced };

    explicit FixedReplyServer(std::string body, Length bodyLength = Length::Announced,
                              int status = 200)
        : body_(std::move(body)), length_(bodyLength), status_(status) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FixedReplyServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    FixedReplyServer(const FixedReplyServer&) = delete;
    FixedReplyServer& operator=(const FixedReplyServer&) = delete;

    // "http://127.0.0.1:PORT"; the body is served on every path.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            answer(client);
            ::close(client);
        }
    }

    // Reads the request head and its Content-Length body (bounded), then answers.
    void answer(int client) {
        std::string request;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::size_t needed = std::string::npos;
        while (!stop_ && std::chrono::steady_clock::now() < deadline && request.size() < needed) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
            if (const auto headEnd = request.find("\r\n\r\n");
                headEnd != std::string::npos && needed == std::string::npos) {
                std::size_t length = 0;
                if (const auto at = request.find("Content-Length:"); at != std::string::npos) {
                    length = std::stoul(request.substr(at + 15));
                }
                needed = headEnd + 4 + length;
            }
        }
        ++requests_;
        std::string head = "HTTP/1.1 " + std::to_string(status_) + " " +
                           (status_ == 200 ? "OK" : "Failed") +
                           "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (length_ == Length::Announced) {
            head += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
        }
        head += "\r\n";
        send(client, head);
        send(client, body_);
    }

    static void send(int client, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    std::string body_;
    Length length_;
    int status_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace channelservice::testing
