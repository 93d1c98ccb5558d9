#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The local socket through which a later start of a program hands its request to the
// instance already running for the same key (a store file): a Unix socket in a folder only
// the user can enter, $XDG_RUNTIME_DIR/<program>, or a private folder in the temporary
// folder (<tmp>/<program>-<uid>) when XDG_RUNTIME_DIR is unset. The socket's name is a hash
// of the key's absolute path. A request is a list of strings sent as one line of JSON; the
// running instance answers "ok" once it has taken it.
namespace instance {

enum class Delivery {
    Delivered,  // the running instance took the request
    NoInstance, // no socket, or one that nobody listens on (left by a killed program)
    NoAnswer,   // something listens but did not answer within the time-out
};

// The socket path for the program and key; absent (with a log line) when no private folder
// can be had or the path would be too long for a socket.
std::optional<std::filesystem::path> socketPath(std::string_view program,
                                                const std::filesystem::path& key);

// Sends the request and waits at most `timeout` for the answer. Needs no event loop.
Delivery send(const std::filesystem::path& socket, const std::vector<std::string>& request,
              std::chrono::milliseconds timeout);

} // namespace instance

// The running instance's end: listens on the socket and hands every well-formed request to
// the handler on the main thread. Requests over 1 MiB, or that do not arrive whole within a
// few seconds, are dropped.
class InstanceServer final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const std::vector<std::string>& request)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the socket, replacing a file left there. Only the owner of the key may call
    // it (the caller holds the key's lock), so whatever is at the path is stale.
    bool listen(const std::filesystem::path& socket);
    // Stops listening and removes the socket: later starts find no instance at once.
    void close();
    bool isListening() const;

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    Handler handler_;
    QLocalServer* server_;
};

} // namespace platform
