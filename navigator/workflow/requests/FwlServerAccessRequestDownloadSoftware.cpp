/*
 * Downloads one software file on the request's thread, trying at most twice, and publishes
 * progress and the final path. execute() loops over SARDS_Attempt(), which fetches the detached
 * signature, has the FileDownload created on the main thread, performs it and waits until a
 * callback or cancel() clears the downloading flag. Two locks divide the state: downloadMutex_
 * covers the current download object, and the mutex in waitState_ covers the flags that the
 * request's thread sleeps on. Errors must be recorded before the downloading flag is cleared,
 * because the loop reads them as soon as it wakes.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"

#include "navigator/devices/FwlAppletLogManager.h"
#include "navigator/workflow/FwlDownloadDestination.h"
#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/Log.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace navigator {

namespace {

using Code = int;
namespace ErrorCode = FwlServerAccessErrorCode;

// Held in 64 bits, so the products in SARDS_BodyLimit() are computed at that width.
constexpr std::uint64_t kMebibyte = 1024 * 1024;

} // namespace

FwlDownloadRequestContext FwlDownloadRequestContext::standard() {
    FwlDownloadRequestContext context;
    auto& catalogue = FwlSoftwareInfoManager::sharedManager();
    // Captures the shared catalogue by reference; the lookup itself happens at each call, so a
    // value changed after the context was built is seen.
    context.downloadURL = [&catalogue](const std::string& name) {
        return catalogue.downloadURLWithUniqueSoftwareName(name);
    };
    context.size = [&catalogue](const std::string& name) {
        return catalogue.sizeWithUniqueSoftwareName(name);
    };
    context.downloadFilePath = [&catalogue](const std::string& name) {
        return catalogue.downloadFilePathWithUniqueSoftwareName(name);
    };
    context.recordDownloadFilePath = [&catalogue](const std::string& name,
                                                  const std::string& path) {
        catalogue.addSoftwareInfoValue(
            platform::Value(path), std::string(FwlSoftwareInfoManager::kDownloadFilePathKey), name);
    };
    context.isNetworkConnecting = [] { return FwlEnvironmentUtility::isNetworkConnecting(); };
    context.downloadFolderPath = [] {
        return std::filesystem::path(FwlServerAccessAgent::downloadFolderPath());
    };
    context.countDownloadedApplication = [](const std::string& name) {
        FwlAppletLogManager::sharedManager().coutupDownloadedApplication(name);
    };
    context.settings = &FwlSettingModeManager::sharedManager();
    context.signatureVerifier = [] { return FwlSignatureVerifier::navigatorVerifier(); };
    return context;
}

// A missing name becomes an empty string in name_, which the lookups, log lines and notices then
// use.
FwlServerAccessRequestDownloadSoftware::FwlServerAccessRequestDownloadSoftware(
    FwlServerAccessWorker* worker, std::optional<std::string> uniqueSoftwareName,
    FwlDownloadRequestContext context)
    : FwlNamedServerAccessRequest(worker, uniqueSoftwareName), context_(std::move(context)),
      name_(uniqueSoftwareName.value_or("")) {}

// The download was given this object as its delegate. Detaching it keeps callbacks from reaching a
// destroyed request.
FwlServerAccessRequestDownloadSoftware::~FwlServerAccessRequestDownloadSoftware() {
    std::lock_guard lock(downloadMutex_);
    if (webDownload_Software) {
        webDownload_Software->detach();
    }
}

std::optional<platform::Dictionary> FwlServerAccessRequestDownloadSoftware::requestInfo() const {
    return platform::Dictionary{
        {std::string(kUniqueSoftwareNameKey), requestUniqueSoftwareName().value_or("")}};
}

// The flag changes under the mutex, so a waiter cannot miss it between its test and its sleep.
// Notifying after the unlock spares the woken thread a wait for the mutex.
void FwlServerAccessRequestDownloadSoftware::setIsDownloading(bool isDownloading) {
    {
        std::lock_guard lock(waitState_->mutex);
        waitState_->downloading = isDownloading;
    }
    waitState_->changed.notify_all();
}

// The reason is stored under kReasonKey, where execute() finds it for the log; an empty reason
// leaves the error without user info.
FwlError FwlServerAccessRequestDownloadSoftware::SARDS_Error(int code,
                                                             const std::string& reason) const {
    std::optional<platform::Dictionary> info;
    if (!reason.empty()) {
        info = platform::Dictionary{{std::string(kReasonKey), reason}};
    }
    return FwlError(std::string(kErrorDomain), code, std::move(info));
}

void FwlServerAccessRequestDownloadSoftware::SARDS_Log(const std::string& line) const {
    if (context_.settings) {
        // The line is passed as an argument and not as the format, since names and addresses may
        // contain a percent sign.
        context_.settings->writeLog("%s", line.c_str());
    }
}

// Turns the catalogue's size text, read as whole mebibytes, into a byte bound. Parsing stops at
// the first non-digit, so "12.7" reads as 12, and the added one makes up for the lost fraction.
// With a bodySizeFactor of 2 that gives (12 + 1) * 1048576 * 2 = 27262976 bytes.
std::uint64_t FwlServerAccessRequestDownloadSoftware::SARDS_BodyLimit() const {
    const std::optional<std::string> size = context_.size ? context_.size(name_) : std::nullopt;
    std::uint64_t mebibytes = 0;
    if (size) {
        const char* begin = size->data();
        const char* end = begin + size->size();
        const auto parsed = std::from_chars(begin, end, mebibytes);
        // The second condition keeps the product within 64 bits; dividing the maximum first means
        // the test cannot overflow itself. A factor of 0 counts as 1 and so cannot cause a
        // division by zero. Text that fails either test falls through to the bound for unknown
        // sizes.
        if (parsed.ec == std::errc() &&
            mebibytes < std::numeric_limits<std::uint64_t>::max() / kMebibyte /
                                std::max<std::uint64_t>(context_.bodySizeFactor, 1) -
                            1) {
            return (mebibytes + 1) * kMebibyte *
                   std::max<std::uint64_t>(context_.bodySizeFactor, 1);
        }
    }
    return context_.bodyLimitWithoutSize;
}

// Each path through here sends one start and one end notice, including the early returns. The
// result is left in the request error, which stays unset on success.
void FwlServerAccessRequestDownloadSoftware::execute() {
    sendStartNotify();
    SARDS_Log("Downlaod [" + name_ + "] start...");

    // A file recorded by an earlier download and still on disk ends the request as a success,
    // without network access.
    if (const std::optional<std::string> earlier =
            context_.downloadFilePath ? context_.downloadFilePath(name_) : std::nullopt) {
        // Passing an error code selects the overload that does not throw; a path that cannot be
        // examined counts as absent and is downloaded again.
        std::error_code error;
        if (std::filesystem::exists(*earlier, error)) {
            sendEndNotify();
            return;
        }
    }

    std::optional<FwlError> failure;
    const std::optional<std::string> url =
        context_.downloadURL ? context_.downloadURL(name_) : std::nullopt;
    // A missing network callback counts as no connection here. This test precedes the address
    // test, so kNoConnection wins when both fail.
    if (!context_.isNetworkConnecting || !context_.isNetworkConnecting()) {
        failure = SARDS_Error(ErrorCode::kNoConnection, "");
    } else if (!url || url->empty()) {
        failure = SARDS_Error(ErrorCode::kNoDownloadAddress, "");
    }
    if (failure) {
        SARDS_Log("*** Request Error: Download Software");
        setRequestError(failure);
        sendEndNotify();
        return;
    }

    int attempts = 0;
    // If a transfer breaks on the first attempt, attempts is 1 and an error is set, so the loop
    // comes round, forgets the error, waits and tries again. After the second attempt it ends
    // whatever the outcome. An attempt without an error ends it at once.
    for (;;) {
        if (requestError()) {
            // Set for failures that a repeat would not cure, so the recorded error stands and no
            // delay is spent.
            if (finalFailure_) {
                break;
            }
            // A cancel recorded meanwhile is kept and ends the download.
            if (forgetRequestErrorUnlessCode(ErrorCode::kCancelled) || !SARDS_WaitBeforeRetry()) {
                break;
            }
        }
        // Catches a cancel that has raised the flag but has not yet recorded its error.
        if (cancelled_) {
            break;
        }
        SARDS_Attempt(*url);
        ++attempts;
        // Done after both good and failed attempts, so no late callback from this one can disturb
        // the next attempt or the end notice.
        SARDS_DropDownload();
        if (attempts >= 2 || !requestError()) {
            break;
        }
    }
    // A cancel is an expected end and gets no error line.
    if (const std::optional<FwlError> error = requestError();
        error && error->code != ErrorCode::kCancelled) {
        std::string reason;
        if (error->userInfo) {
            if (const auto it = error->userInfo->find(std::string(kReasonKey));
                it != error->userInfo->end() && it->second.isString()) {
                reason = *it->second.asString();
            }
        }
        SARDS_Log("*** Request Error: Download Software [" + name_ + "] [" +
                  std::to_string(error->code) + "] " + reason);
    }
    sendEndNotify();
}

// Runs on the request's thread. Failures are not returned: they are left in requestError() and
// finalFailure_ for the loop in execute() to judge.
void FwlServerAccessRequestDownloadSoftware::SARDS_Attempt(const std::string& url) {
    setIsDownloading(true);
    // The signature first: without one the file is not worth fetching.
    const std::string signatureURL = url + std::string(FwlSignatureVerifier::kSignatureSuffix);
    const platform::FileDownload::Fetched signature = platform::FileDownload::fetchToMemory(
        signatureURL, FwlSignatureVerifier::kMaximumSignatureLength,
        [this] { return cancelled_.load(); });
    using Outcome = platform::FileDownload::Fetched::Outcome;
    if (signature.outcome != Outcome::kBody || signature.body.empty()) {
        // No error is set on this path, because cancel() records its own.
        if (signature.outcome == Outcome::kCancelled || cancelled_) {
            setIsDownloading(false);
            return;
        }
        const std::string reason = "the signature " + signatureURL + " could not be had: " +
                                   (signature.body.empty() && signature.outcome == Outcome::kBody
                                        ? std::string("it is empty")
                                        : signature.reason);
        platform::Log::write("Download of " + name_ + " refused: " + reason);
        // A transfer that broke may work the second time; a missing signature will not.
        if (signature.outcome != Outcome::kTransferError) {
            finalFailure_ = true;
        }
        setRequestError(SARDS_Error(ErrorCode::kDownloadFailed, reason));
        setIsDownloading(false);
        return;
    }

    // The lambda captures the signature and the address by reference, which holds because this
    // thread waits until it has run. If it could not be run there is no download to wait for.
    if (!runOnMainAndWait([&] { SARDS_CreateWebDownload(url, signature.body); })) {
        setIsDownloading(false);
        return;
    }
    // The local pointer keeps the download alive through perform() even if cancel() resets the
    // member meanwhile. The lock is released first, so cancel() can take it while the transfer
    // runs.
    std::shared_ptr<platform::FileDownload> download;
    {
        std::lock_guard lock(downloadMutex_);
        download = webDownload_Software;
    }
    if (download) {
        download->perform();
    }
    // The return of perform() is not taken as the end of the download; the finishing, failing or
    // cancelling code clears the flag.
    SARDS_WaitWhileDownloading();
}

void FwlServerAccessRequestDownloadSoftware::SARDS_CreateWebDownload(const std::string& url,
                                                                     const std::string& signature) {
    std::lock_guard lock(downloadMutex_);
    // cancel() raises cancelled_ under this same mutex. Either the flag is seen here and no
    // download is made, or cancel() runs later and finds the download in the member.
    if (cancelled_) {
        // Takes the wait mutex while downloadMutex_ is held. Keep that order elsewhere, since
        // taking the two the other way round could deadlock.
        setIsDownloading(false);
        return;
    }
    platform::FileDownload::MainThread mainThread;
    // With a worker, the download's callbacks go through its event loop. Without one there is no
    // loop to post to, so tasks run at once on the calling thread.
    if (FwlServerAccessWorker* worker = currentWorker()) {
        mainThread.post = [worker](std::function<void()> task) {
            worker->eventLoop().post(std::move(task));
        };
        mainThread.runAndWait = [worker](const std::function<void()>& task) {
            return worker->runOnMainAndWait(task);
        };
    } else {
        mainThread.post = [](std::function<void()> task) { task(); };
        mainThread.runAndWait = [](const std::function<void()>& task) {
            task();
            return true;
        };
    }
    platform::FileDownload::Options options;
    options.bodyLimit = SARDS_BodyLimit();
    const std::shared_ptr<const FwlSignatureVerifier> verifier =
        context_.signatureVerifier ? context_.signatureVerifier() : nullptr;
    // The check captures copies of the name, the signature and the verifier pointer, so it uses
    // nothing of the request itself.
    const std::string name = name_;
    // An empty result accepts the file. Without a verifier the outcome is kNoTrustedKey, which
    // goes down the same refusal path as a bad signature.
    options.verify =
        [verifier, signature,
         name](const std::filesystem::path& file) -> std::optional<platform::DownloadFailure> {
        const FwlSignatureVerifier::Result result =
            verifier ? verifier->verifyFile(file, signature)
                     : FwlSignatureVerifier::Result{FwlSignatureVerifier::Outcome::kNoTrustedKey,
                                                    "no trusted key"};
        if (result.valid()) {
            return std::nullopt;
        }
        platform::Log::write("Download of " + name + " refused: " + file.string() +
                             " failed verification: " + result.reason);
        return platform::DownloadFailure{platform::DownloadFailure::Kind::kVerification,
                                         "failed verification: " + result.reason};
    };
    webDownload_Software =
        platform::FileDownload::create(url, *this, std::move(mainThread), std::move(options));
    // With no download there will be no callback, so the flag is cleared here or
    // SARDS_WaitWhileDownloading() would not return.
    if (!webDownload_Software) {
        setIsDownloading(false);
    }
}

// The loop tests the flag again after each wake, whether by notification, timeout or spurious
// wakeup. The 100 ms limit bounds one sleep and not the download.
void FwlServerAccessRequestDownloadSoftware::SARDS_WaitWhileDownloading() {
    std::unique_lock lock(waitState_->mutex);
    while (waitState_->downloading) {
        waitState_->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void FwlServerAccessRequestDownloadSoftware::SARDS_DropDownload() {
    // On the main thread, after every callback already queued there: none comes later.
    const auto drop = [this] {
        std::lock_guard lock(downloadMutex_);
        if (webDownload_Software) {
            webDownload_Software->detach();
            webDownload_Software.reset();
        }
    };
    // If the main thread cannot run the task, the download is dropped on this thread instead, so
    // it is detached either way.
    if (!runOnMainAndWait(drop)) {
        drop();
    }
}

// Sleeps for retryDelaySeconds, or less if a cancel comes. Returns false when the retry must not
// happen: after a cancel, or when the timer could not be scheduled.
bool FwlServerAccessRequestDownloadSoftware::SARDS_WaitBeforeRetry() {
    // The timer's callback holds its own reference to the state, so it may fire after the request
    // is gone.
    const std::shared_ptr<WaitState> state = waitState_;
    {
        std::lock_guard lock(state->mutex);
        // Cleared before the timer is set; a value left from an earlier wait would end this one at
        // once.
        state->retryDue = false;
    }
    FwlServerAccessWorker* worker = currentWorker();
    std::optional<platform::EventLoop::TimerId> timer;
    if (worker) {
        const bool scheduled = runOnMainAndWait([&] {
            timer = worker->eventLoop().scheduleAfter(context_.retryDelaySeconds, [state] {
                {
                    std::lock_guard lock(state->mutex);
                    state->retryDue = true;
                }
                state->changed.notify_all();
            });
        });
        if (!scheduled) {
            return false;
        }
    }
    {
        std::unique_lock lock(state->mutex);
        // cancel() raises cancelled_ first, then takes this mutex and notifies. A waiter that has
        // just read the flag as false is therefore already asleep when the notification comes.
        const auto due = [&] { return state->retryDue || cancelled_; };
        if (worker) {
            // No time limit is needed, as the timer sets retryDue. Without a worker there is no
            // timer, and the branch below measures the delay itself.
            state->changed.wait(lock, due);
        } else {
            state->changed.wait_for(lock, std::chrono::duration<double>(context_.retryDelaySeconds),
                                    due);
        }
    }
    // After a cancel the timer may still be pending, so it is withdrawn on the main thread, where
    // it was scheduled.
    if (worker && timer && cancelled_) {
        runOnMainAndWait([&] { worker->eventLoop().cancelTimer(*timer); });
    }
    return !cancelled_;
}

// May be called while the request's thread is transferring or waiting. The order counts: the flag
// and the download first, then the error, then the wake-up, so the woken thread finds the cancel
// error already recorded.
void FwlServerAccessRequestDownloadSoftware::cancel() {
    {
        std::lock_guard lock(downloadMutex_);
        cancelled_ = true;
        if (webDownload_Software) {
            webDownload_Software->cancel();
            webDownload_Software.reset();
        }
    }
    setRequestError(SARDS_Error(ErrorCode::kCancelled, ""));
    {
        // Clearing the flag ends SARDS_WaitWhileDownloading(); the same notification also wakes
        // SARDS_WaitBeforeRetry(), which tests cancelled_.
        std::lock_guard lock(waitState_->mutex);
        waitState_->downloading = false;
    }
    waitState_->changed.notify_all();
}

void FwlServerAccessRequestDownloadSoftware::downloadDidReceiveResponse(
    platform::FileDownload&, const platform::DownloadResponse& response) {
    number_ExpectedContentLength = response.expectedContentLength;
    // Counted afresh for every attempt.
    unsigned_ReceiveDataLength = 0;
}

// Opens the destination file itself and hands the download an open descriptor along with the path.
// The file lies in a subfolder derived from the software name, below the download folder.
void FwlServerAccessRequestDownloadSoftware::downloadDecideDestinationWithSuggestedFilename(
    platform::FileDownload& download, const std::string& filename) {
    const std::filesystem::path folder =
        context_.downloadFolderPath ? context_.downloadFolderPath() : std::filesystem::path();
    std::filesystem::path path;
    // Returns the file's descriptor or the first error. The folder descriptors are closed on the
    // ways out where they were opened; the file's own stays valid without them.
    const auto openFile = [&]() -> platform::Result<int> {
        const platform::Result<FwlDownloadDestination::OpenFolder> top =
            FwlDownloadDestination::openOwnedFolder(folder);
        if (!top) {
            return top.error();
        }
        const platform::Result<FwlDownloadDestination::OpenFolder> sub =
            FwlDownloadDestination::openOwnedSubFolder(
                *top, FwlDownloadDestination::subFolderName(name_));
        if (!sub) {
            ::close(top->descriptor);
            return sub.error();
        }
        // The suggested name comes from the server, so it passes through safeFileName() before it
        // becomes part of a path. The software name, treated the same way, is the fallback.
        const std::string safe = FwlDownloadDestination::safeFileName(
            filename, FwlDownloadDestination::safeFileName(name_));
        if (safe != filename) {
            platform::Log::write("Download of " + name_ + ": the suggested file name \"" +
                                 filename + "\" is stored as \"" + safe + "\"");
        }
        platform::Result<int> created = FwlDownloadDestination::createFile(*sub, safe);
        path = sub->path / safe;
        ::close(sub->descriptor);
        ::close(top->descriptor);
        return created;
    };
    const platform::Result<int> opened = openFile();
    if (!opened) {
        // The navigator's file error, with the reason as the file manager extension gives it.
        const std::string& reason = opened.error().message;
        platform::Log::write("Download of " + name_ + " refused: " + reason);
        // Recorded before the flag is cleared, so the loop in execute() sees an error.
        // finalFailure_ stays as it was, which leaves the second attempt open.
        setRequestError(FwlError(std::string(FME_ErrorDomainName),
                                 NSFileManagerExtension::kErrorCode,
                                 platform::Dictionary{{std::string(kReasonKey), reason}}));
        // This attempt ends; the request itself is not cancelled, so the second one runs.
        download.cancel();
        setIsDownloading(false);
        return;
    }
    download.setDestination(*opened, path);
    // Kept in the request for now; the catalogue learns the path in downloadDidFinish(), so an
    // unfinished file is not recorded there.
    string_DownloadFilePath = path.string();
}

void FwlServerAccessRequestDownloadSoftware::downloadDidReceiveDataOfLength(platform::FileDownload&,
                                                                            std::uint64_t length) {
    unsigned_ReceiveDataLength += length;
    int percentage = 0;
    // An unknown or zero length leaves the percentage at 0 and avoids a division by zero. For 1000
    // of 3000 bytes the ratio is 33.33 and the cast gives 33.
    if (number_ExpectedContentLength && *number_ExpectedContentLength > 0) {
        const double ratio = static_cast<double>(unsigned_ReceiveDataLength) /
                             static_cast<double>(*number_ExpectedContentLength) * 100.0;
        // More bytes than announced may arrive, so the value can pass 100: 3000 of 2000 gives 150.
        // Converting a double beyond the int32 range is undefined, hence the cap.
        percentage = ratio >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
                         ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(ratio);
    }
    platform::NotificationCenter& centre = currentWorker()
                                               ? currentWorker()->notificationCenter()
                                               : platform::NotificationCenter::defaultCenter();
    centre.postNotification(std::string(kProgressNotificationName), this,
                            platform::Dictionary{{std::string(kUniqueSoftwareNameKey), name_},
                                                 {std::string(kProgressKey), percentage}});
}

void FwlServerAccessRequestDownloadSoftware::downloadDidFinish(platform::FileDownload&) {
    // The path is recorded before the flag is cleared, so it is in the catalogue by the time
    // execute() wakes and sends the end notice.
    if (string_DownloadFilePath && context_.recordDownloadFilePath) {
        context_.recordDownloadFilePath(name_, *string_DownloadFilePath);
    }
    setIsDownloading(false);
    if (context_.countDownloadedApplication) {
        context_.countDownloadedApplication(name_);
    }
}

void FwlServerAccessRequestDownloadSoftware::downloadDidFailWithError(
    platform::FileDownload&, const platform::DownloadFailure& failure) {
    using Kind = platform::DownloadFailure::Kind;
    // Too large, unwritable or wrongly signed would most likely come out the same again, so these
    // kinds rule out the second attempt. Other kinds leave it open.
    if (failure.kind == Kind::kTooLarge || failure.kind == Kind::kWrite ||
        failure.kind == Kind::kVerification) {
        finalFailure_ = true;
    }
    // The verify callback has already logged a verification failure with the file's path; a second
    // line would repeat it.
    if (failure.kind != Kind::kVerification) {
        platform::Log::write("Download of " + name_ + " failed: " + failure.reason);
    }
    // The error goes in before the flag is cleared; in the other order execute() could wake, see
    // no error and take the attempt for a success.
    setRequestError(SARDS_Error(ErrorCode::kDownloadFailed, failure.reason));
    setIsDownloading(false);
}

} // namespace navigator
