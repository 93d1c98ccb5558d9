#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "platform/FileDownload.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlSettingModeManager;
class FwlSignatureVerifier;

// What the download request reads from and tells the rest of the navigator. The standard
// context is the running program's shared managers; tests build their own.
struct FwlDownloadRequestContext {
    // Catalogue values by unique software name: the download address, the size in mebibytes,
    // the file an earlier download left, and the record of a finished one ("downloadFilePath").
    std::function<std::optional<std::string>(const std::string&)> downloadURL;
    std::function<std::optional<std::string>(const std::string&)> size;
    std::function<std::optional<std::string>(const std::string&)> downloadFilePath;
    std::function<void(const std::string& name, const std::string& path)> recordDownloadFilePath;
    std::function<bool()> isNetworkConnecting;
    // The download folder, under the system root.
    std::function<std::filesystem::path()> downloadFolderPath;
    // The usage log's count of a finished download.
    std::function<void(const std::string&)> countDownloadedApplication;
    // The trusted keys; without a verifier every download is refused.
    std::function<std::shared_ptr<const FwlSignatureVerifier>()> signatureVerifier;
    // Log lines (may be null).
    const FwlSettingModeManager* settings = nullptr;
    // The wait before the second attempt, on the worker's event loop.
    double retryDelaySeconds = 5.0;
    // A body may be this many times the catalogue's size (plus one mebibyte) long.
    std::uint64_t bodySizeFactor = 4;
    // The bound when the catalogue names no size.
    std::uint64_t bodyLimitWithoutSize = std::uint64_t(8) << 30;

    static FwlDownloadRequestContext standard();
};

// Downloads one package into its sub-folder of the download folder, with its detached
// signature, which must be good before the file is recorded in the catalogue. One retry after
// a failed transfer; progress in percent. execute() runs on the worker thread and performs the
// transfer there; the download object's callbacks and the progress notifications run on the
// main thread, as does cancel().
class FwlServerAccessRequestDownloadSoftware
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestDownloadSoftware>,
      private platform::FileDownloadDelegate {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestDownloadSoftware";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestDownloadSoftwareWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestDownloadSoftwareDidFinished";
    // Posted on the main thread for every block received, with the request as object.
    static constexpr std::string_view kProgressNotificationName =
        "FwlServerAccessRequestDownloadSoftwareDidUpdateProgress";
    static constexpr std::string_view kProgressKey = "download progress";
    // User information key of the reason an error carries.
    static constexpr std::string_view kReasonKey = "reason";

    explicit FwlServerAccessRequestDownloadSoftware(
        FwlServerAccessWorker* worker = nullptr,
        std::optional<std::string> uniqueSoftwareName = std::nullopt,
        FwlDownloadRequestContext context = FwlDownloadRequestContext::standard());
    ~FwlServerAccessRequestDownloadSoftware() override;

    // The unique software name (empty when the request has none).
    std::optional<platform::Dictionary> requestInfo() const override;

    void execute() override;
    // Stops the current attempt (or the wait before the second) and records error 1.
    void cancel() override;

    void setIsDownloading(bool isDownloading);
    bool isDownloading() const { return waitState_->downloading; }

private:
    // Shared with timers that may fire after the request has gone.
    struct WaitState {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<bool> downloading{false};
        bool retryDue = false;
    };

    // One attempt: the signature, then the file.
    void SARDS_Attempt(const std::string& url);
    // Main thread: makes the download object, unless the request was cancelled.
    void SARDS_CreateWebDownload(const std::string& url, const std::string& signature);
    // Waits the retry delay on the event loop; false when cancelled meanwhile.
    bool SARDS_WaitBeforeRetry();
    void SARDS_WaitWhileDownloading();
    void SARDS_DropDownload();
    std::uint64_t SARDS_BodyLimit() const;
    FwlError SARDS_Error(int code, const std::string& reason) const;
    void SARDS_Log(const std::string& line) const;

    // The delegate callbacks (main thread).
    void downloadDidReceiveResponse(platform::FileDownload&,
                                    const platform::DownloadResponse& response) override;
    void downloadDecideDestinationWithSuggestedFilename(platform::FileDownload& download,
                                                        const std::string& filename) override;
    void downloadDidReceiveDataOfLength(platform::FileDownload&, std::uint64_t length) override;
    void downloadDidFinish(platform::FileDownload&) override;
    void downloadDidFailWithError(platform::FileDownload&,
                                  const platform::DownloadFailure& failure) override;

    const FwlDownloadRequestContext context_;
    const std::string name_;
    const std::shared_ptr<WaitState> waitState_ = std::make_shared<WaitState>();
    // Set by cancel; no attempt starts after it.
    std::atomic<bool> cancelled_{false};
    // Set for failures that a second attempt would meet again (a refused signature, a body
    // beyond the bound, a full disk): no second attempt.
    std::atomic<bool> finalFailure_{false};

    // The download of the current attempt; both threads drop it.
    std::mutex downloadMutex_;
    std::shared_ptr<platform::FileDownload> webDownload_Software;

    // Main thread only (the download's callbacks).
    std::optional<std::string> string_DownloadFilePath;
    std::optional<std::int64_t> number_ExpectedContentLength;
    std::uint64_t unsigned_ReceiveDataLength = 0;
};

} // namespace navigator
