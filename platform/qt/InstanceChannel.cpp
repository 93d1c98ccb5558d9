/*
 * Passes a request from a later start to the running instance over a local socket. socketPath
 * derives the meeting place from the program and key; send then connects, writes one line and
 * blocks until the answer comes or a wait fails. InstanceServer works from the event loop instead:
 * it collects each connection's bytes in properties of the socket itself until a newline arrives,
 * decodes the line, answers, disconnects, and leaves the handler to a later turn of the loop.
 */
#include "platform/qt/InstanceChannel.h"

#include "platform/DebugLog.h"
#include "platform/Log.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr qint64 kMaxRequestBytes = 1 << 20;
constexpr int kReadTimeoutMilliseconds = 5000;
constexpr const char* kAnswer = "ok\n";

// A folder that only this user can enter: made with mode 0700 when missing; an existing one
// must be a real folder (not a link), owned by the user, closed to everyone else.
bool ensurePrivateFolder(const std::filesystem::path& folder) {
    // EEXIST is no success yet: whatever is already there must still pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Log::write("Cannot make the folder " + folder.string() + ": " + std::strerror(errno));
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask 077 covers the
    // bits of group and others: mode 0750 leaves 050 and is refused, 0700 leaves 0 and passes.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        Log::write("The folder " + folder.string() +
                   " is not a private folder of this user; no hand-off to a running program");
        return false;
    }
    return true;
}

// An empty result stands for a malformed line. One item that is not a string rejects the whole
// request, and an empty array looks the same to the caller as an error.
std::vector<std::string> decode(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    std::vector<std::string> request;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            return {};
        }
        request.push_back(value.toString().toStdString());
    }
    return request;
}

} // namespace

namespace instance {

std::optional<std::filesystem::path> socketPath(std::string_view program,
                                                const std::filesystem::path& key) {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string name(program);
    // An empty or relative value is treated like an unset one.
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / name;
    } else {
        // The temporary folder may be shared between users; the user id keeps their folders apart.
        folder = std::filesystem::path(QDir::tempPath().toStdString()) /
                 (name + "-" + std::to_string(::geteuid()));
    }
    if (!ensurePrivateFolder(folder)) {
        return std::nullopt;
    }
    std::error_code ec;
    // Resolves links and dots in the part of the path that exists, so different spellings of one
    // key lead to the same socket, even before the file itself exists.
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(key, ec);
    const std::string keyText = (ec ? std::filesystem::absolute(key, ec) : absolute).string();
    // 32 hex digits keep 128 bits of the hash and give the name a fixed length, however long the
    // key is.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(keyText), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const std::filesystem::path socket = folder / (name + "-" + hash.toStdString());
    // An equal size is refused too, since the terminating zero needs a place: with a 108-byte
    // sun_path the longest path is 107 bytes.
    if (socket.string().size() >= sizeof(sockaddr_un::sun_path)) {
        Log::write("The socket path " + socket.string() + " is too long; no hand-off");
        return std::nullopt;
    }
    return socket;
}

Delivery send(const std::filesystem::path& socketFile, const std::vector<std::string>& request,
              std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketFile.string()));
    const int milliseconds = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(milliseconds)) {
        const auto error = socket.error();
        // Only these two errors show that nobody listens. Others, such as a time-out, may come
        // from an instance that is merely busy.
        if (error == QLocalSocket::ServerNotFoundError ||
            error == QLocalSocket::ConnectionRefusedError) {
            return Delivery::NoInstance;
        }
        return Delivery::NoAnswer;
    }
    QJsonArray array;
    for (const std::string& item : request) {
        array.append(QString::fromStdString(item));
    }
    // Compact JSON contains no raw line break, as those inside strings are escaped, so the first
    // newline marks the end of the request.
    socket.write(QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(milliseconds)) {
        return Delivery::NoAnswer;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(milliseconds)) {
            return Delivery::NoAnswer;
        }
        answer += socket.readAll();
        // The expected answer has three bytes; a peer that keeps sending without a newline must
        // not hold the loop.
        if (answer.size() > 64) {
            break;
        }
    }
    return answer == kAnswer ? Delivery::Delivered : Delivery::NoAnswer;
}

} // namespace instance

InstanceServer::InstanceServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
    // Has to be set before listen, which applies it when the socket is created.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() {
    close();
}

bool InstanceServer::listen(const std::filesystem::path& socket) {
    const QString name = QString::fromStdString(socket.string());
    // A socket file left by a killed program would otherwise make listen fail.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        Log::write("Cannot listen on " + socket.string() + ": " +
                   server_->errorString().toStdString());
        return false;
    }
    DebugLog("Listening for later starts on %@", socket.string());
    return true;
}

void InstanceServer::close() {
    if (server_->isListening()) {
        // QLocalServer removes its socket file when it closes.
        server_->close();
    }
}

bool InstanceServer::isListening() const {
    return server_->isListening();
}

void InstanceServer::accept() {
    // Several connections may be waiting by the time this runs, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A peer that never sends a whole request is dropped.
        QTimer::singleShot(kReadTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected may raise no further signal.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void InstanceServer::readFrom(QLocalSocket* socket) {
    // One connection carries one request; anything after it is read and thrown away.
    if (socket->property("handled").toBool()) {
        socket->readAll();
        return;
    }
    // A request may come in pieces: after ["a", the part is stored, and a following "b"] with its
    // newline completes the line.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > kMaxRequestBytes) {
            Log::write("Dropped a hand-off request larger than 1 MiB");
            socket->abort();
            return;
        }
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("handled", true);
    socket->setProperty("buffer", QVariant());
    const std::vector<std::string> request = decode(buffer.left(end));
    if (request.empty()) {
        Log::write("Dropped a hand-off request that is not a list of texts");
        socket->abort();
        return;
    }
    // Answered before it is acted on: acting may open a modal window, and the sender must
    // not take a busy instance for a dead one.
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    if (handler_) {
        // The request is copied because it outlives this call. With this object as context, the
        // handler is not run if the server is destroyed first.
        QTimer::singleShot(0, this, [this, request] { handler_(request); });
    }
}

} // namespace platform
