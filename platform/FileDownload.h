#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class FileDownload;

// What the server answered before the body.
struct DownloadResponse {
    long httpStatus = 0;
    // The announced body length; absent when the server announced none.
    std::optional<std::int64_t> expectedContentLength;
    // The file name the server suggests: the Content-Disposition file name, else the last
    // segment of the final address (after redirects). Exactly as sent: not made safe.
    std::string suggestedFilename;
};

// Why a download failed.
struct DownloadFailure {
    enum class Kind {
        kTransfer,     // no connection, a broken or timed-out transfer
        kHTTPStatus,   // the server answered with an error status
        kTooLarge,     // the body (or its announced length) is beyond the bound
        kWrite,        // the file could not be written (a full disk, for one)
        kVerification, // the finished file was refused by the verification step
    };
    Kind kind = Kind::kTransfer;
    std::string reason;
};

// The download's callbacks, all on the main thread, in this order: begin, response, destination,
// data (once per block received), then finish or failure. None follows cancel() or detach().
class FileDownloadDelegate {
public:
    virtual ~FileDownloadDelegate() = default;
    virtual void downloadDidBegin(FileDownload&) {}
    virtual void downloadDidReceiveResponse(FileDownload&, const DownloadResponse&) {}
    // Must call setDestination, or cancel the download.
    virtual void downloadDecideDestinationWithSuggestedFilename(FileDownload& download,
                                                                const std::string& filename) = 0;
    virtual void downloadDidReceiveDataOfLength(FileDownload&, std::uint64_t) {}
    virtual void downloadDidFinish(FileDownload&) {}
    virtual void downloadDidFailWithError(FileDownload&, const DownloadFailure&) {}
};

// One HTTP(S) download into a file with libcurl. The transfer runs on the thread that calls
// perform() (never the main thread); the delegate hears of it on the main thread through the
// hand-offs given. The file is written through a descriptor the delegate opens, and a failed
// or cancelled download removes what was written.
class FileDownload : public std::enable_shared_from_this<FileDownload> {
public:
    // How the transfer thread reaches the main thread: post queues a task; runAndWait runs one
    // and waits for it, answering false when it was given up.
    struct MainThread {
        std::function<void(std::function<void()>)> post;
        std::function<bool(const std::function<void()>&)> runAndWait;
    };

    struct Options {
        // Bodies (and announced lengths) beyond this fail with kTooLarge.
        std::uint64_t bodyLimit = std::uint64_t(1) << 32;
        // A transfer that moves less than a byte a second for this long fails.
        std::chrono::seconds stallTimeout{60};
        std::chrono::seconds connectTimeout{30};
        // Called on the transfer thread with the finished, closed file before the delegate
        // hears of the finish; a failure it answers fails the download (kVerification).
        std::function<std::optional<DownloadFailure>(const std::filesystem::path&)> verify;
    };

    static std::shared_ptr<FileDownload> create(std::string url, FileDownloadDelegate& delegate,
                                                MainThread mainThread, Options options);
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    const std::string& url() const { return url_; }

    // Runs the whole transfer on the calling thread and returns when it has ended; the last
    // delegate call (finish or failure) has been posted by then. Once.
    void perform();

    // From downloadDecideDestinationWithSuggestedFilename (main thread): the open file to
    // write, owned from now on, and its path (removed when the download fails).
    void setDestination(int fileDescriptor, std::filesystem::path path);

    // Main thread: stops the transfer; no delegate call follows, and what was written is
    // removed. Does not block.
    void cancel();
    // Any thread: no delegate call follows; the transfer goes on if it still runs.
    void detach() { detached_ = true; }
    bool isCancelled() const { return cancelled_; }

    // A small body fetched into memory on the calling thread (a signature beside a download).
    struct Fetched {
        enum class Outcome { kBody, kTransferError, kHTTPStatus, kTooLarge, kCancelled };
        Outcome outcome = Outcome::kTransferError;
        std::string body;
        long httpStatus = 0;
        std::string reason;
    };
    static Fetched fetchToMemory(const std::string& url, std::size_t limit,
                                 const std::function<bool()>& isCancelled,
                                 std::chrono::seconds timeout = std::chrono::seconds(60));

    // The name a server suggests: the Content-Disposition value's file name (filename*= in
    // UTF-8 first, then filename=), else the last segment of the address's path,
    // percent-decoded. Not made safe.
    static std::string suggestedFilename(const std::string& contentDisposition,
                                         const std::string& url);

private:
    FileDownload(std::string url, FileDownloadDelegate& delegate, MainThread mainThread,
                 Options options);

    struct Transfer;
    static std::size_t FD_Write(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t FD_Header(char* data, std::size_t size, std::size_t count, void* self);
    static int FD_Progress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    // Queues a delegate call on the main thread, dropped once cancelled or detached.
    void FD_Deliver(std::function<void(FileDownloadDelegate&)> call);
    bool FD_BeginBody();
    void FD_Fail(DownloadFailure failure);
    void FD_RemoveFile();

    const std::string url_;
    FileDownloadDelegate& delegate_;
    const MainThread mainThread_;
    const Options options_;

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> detached_{false};
    // Written by setDestination on the main thread while the transfer thread waits for it.
    int fileDescriptor_ = -1;
    std::filesystem::path filePath_;
    std::unique_ptr<Transfer> transfer_;
};

} // namespace platform
