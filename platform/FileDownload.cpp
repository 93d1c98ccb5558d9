#include "platform/FileDownload.h"

#include "platform/CurlGlobal.h"
#include "platform/PercentEncoding.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The value of one parameter of a header value such as `attachment; filename="a b.pkg"`:
// quoted (with backslash escapes) or a token; absent when the parameter is not there.
std::optional<std::string> headerParameter(const std::string& value, const std::string& name) {
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t semicolon = value.find(';', pos);
        if (semicolon == std::string::npos) {
            return std::nullopt;
        }
        pos = semicolon + 1;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) {
            ++pos;
        }
        const std::size_t equals = value.find('=', pos);
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        // A segment without a value, such as "attachment".
        if (const std::size_t next = value.find(';', pos); next < equals) {
            continue;
        }
        std::string key = value.substr(pos, equals - pos);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.pop_back();
        }
        pos = equals + 1;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) {
            ++pos;
        }
        std::string parameter;
        if (pos < value.size() && value[pos] == '"') {
            ++pos;
            while (pos < value.size() && value[pos] != '"') {
                if (value[pos] == '\\' && pos + 1 < value.size()) {
                    ++pos;
                }
                parameter.push_back(value[pos++]);
            }
            ++pos;
        } else {
            const std::size_t end = value.find(';', pos);
            parameter = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            while (!parameter.empty() && (parameter.back() == ' ' || parameter.back() == '\t')) {
                parameter.pop_back();
            }
        }
        if (lowerCase(key) == name) {
            return parameter;
        }
    }
    return std::nullopt;
}

// The options every transfer shares: HTTP and HTTPS only, redirects included (at most 10), no
// signals, and time limits on connecting and on a transfer that stalls.
void setTransferOptions(CURL* curl, const std::string& url, std::chrono::seconds connectTimeout,
                        std::chrono::seconds stallTimeout) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(stallTimeout.count()));
}

} // namespace

// State of the running transfer, touched by the transfer thread only.
struct FileDownload::Transfer {
    CURL* curl = nullptr;
    std::string contentDisposition;
    bool bodyBegun = false;
    bool bodyRefused = false;
    std::uint64_t received = 0;
    std::optional<DownloadFailure> failure;
};

std::shared_ptr<FileDownload> FileDownload::create(std::string url, FileDownloadDelegate& delegate,
                                                   MainThread mainThread, Options options) {
    return std::shared_ptr<FileDownload>(
        new FileDownload(std::move(url), delegate, std::move(mainThread), std::move(options)));
}

FileDownload::FileDownload(std::string url, FileDownloadDelegate& delegate, MainThread mainThread,
                           Options options)
    : url_(std::move(url)), delegate_(delegate), mainThread_(std::move(mainThread)),
      options_(std::move(options)) {}

FileDownload::~FileDownload() {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
    }
}

std::string FileDownload::suggestedFilename(const std::string& contentDisposition,
                                            const std::string& url) {
    if (!contentDisposition.empty()) {
        const std::string disposition = ";" + contentDisposition;
        if (std::optional<std::string> extended = headerParameter(disposition, "filename*")) {
            // charset'language'percent-encoded-value; only UTF-8 (and ASCII) are taken.
            const std::size_t first = extended->find('\'');
            const std::size_t second =
                first == std::string::npos ? first : extended->find('\'', first + 1);
            if (second != std::string::npos) {
                const std::string charset = lowerCase(extended->substr(0, first));
                if (charset == "utf-8" || charset == "us-ascii") {
                    std::string name = percentDecoded(extended->substr(second + 1));
                    if (!name.empty()) {
                        return name;
                    }
                }
            }
        }
        if (std::optional<std::string> plain = headerParameter(disposition, "filename");
            plain && !plain->empty()) {
            return *plain;
        }
    }
    std::string path = url;
    const std::size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    const std::size_t query = path.find_first_of("?#");
    if (query != std::string::npos) {
        path.resize(query);
    }
    const std::size_t last = path.find_last_of('/');
    return percentDecoded(last == std::string::npos ? path : path.substr(last + 1));
}

void FileDownload::FD_Deliver(std::function<void(FileDownloadDelegate&)> call) {
    if (!mainThread_.post) {
        return;
    }
    mainThread_.post([self = shared_from_this(), call = std::move(call)] {
        if (!self->detached_ && !self->cancelled_) {
            call(self->delegate_);
        }
    });
}

void FileDownload::setDestination(int fileDescriptor, std::filesystem::path path) {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
    }
    fileDescriptor_ = fileDescriptor;
    filePath_ = std::move(path);
}

void FileDownload::cancel() {
    cancelled_ = true;
}

void FileDownload::FD_RemoveFile() {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
        fileDescriptor_ = -1;
    }
    if (!filePath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(filePath_, ignored);
    }
}

void FileDownload::FD_Fail(DownloadFailure failure) {
    if (!transfer_->failure) {
        transfer_->failure = std::move(failure);
    }
}

// The headers of the final answer are in: tell the delegate, get the destination.
bool FileDownload::FD_BeginBody() {
    Transfer& transfer = *transfer_;
    transfer.bodyBegun = true;
    DownloadResponse response;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &response.httpStatus);
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) {
        response.expectedContentLength = static_cast<std::int64_t>(length);
    }
    const char* effective = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &effective);
    response.suggestedFilename =
        suggestedFilename(transfer.contentDisposition, effective ? effective : url_);

    if (response.httpStatus >= 400) {
        FD_Fail({DownloadFailure::Kind::kHTTPStatus,
                 "the server answered with status " + std::to_string(response.httpStatus)});
        return false;
    }
    if (response.expectedContentLength &&
        static_cast<std::uint64_t>(*response.expectedContentLength) > options_.bodyLimit) {
        FD_Fail({DownloadFailure::Kind::kTooLarge,
                 "the announced length " + std::to_string(*response.expectedContentLength) +
                     " is beyond the bound of " + std::to_string(options_.bodyLimit)});
        return false;
    }
    // The response's call is queued before the destination's hand-off, so it runs first.
    FD_Deliver([this, response](FileDownloadDelegate& delegate) {
        delegate.downloadDidReceiveResponse(*this, response);
    });
    auto self = shared_from_this();
    const std::string filename = response.suggestedFilename;
    const bool ran = mainThread_.runAndWait && mainThread_.runAndWait([self, filename] {
        if (!self->detached_ && !self->cancelled_) {
            self->delegate_.downloadDecideDestinationWithSuggestedFilename(*self, filename);
        }
    });
    if (!ran || cancelled_ || detached_) {
        cancelled_ = true;
        return false;
    }
    if (fileDescriptor_ < 0) {
        FD_Fail({DownloadFailure::Kind::kWrite, "no destination was given"});
        return false;
    }
    return true;
}

std::size_t FileDownload::FD_Header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& download = *static_cast<FileDownload*>(self);
    const std::size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or an interim one): forget the last one's headers.
        download.transfer_->contentDisposition.clear();
    } else if (lowerCase(line.substr(0, 20)).rfind("content-disposition:", 0) == 0) {
        std::string value = line.substr(20);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.erase(value.begin());
        }
        download.transfer_->contentDisposition = value;
    }
    return length;
}

std::size_t FileDownload::FD_Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto& download = *static_cast<FileDownload*>(self);
    Transfer& transfer = *download.transfer_;
    const std::size_t length = size * count;
    if (download.cancelled_) {
        return 0;
    }
    if (!transfer.bodyBegun && !download.FD_BeginBody()) {
        transfer.bodyRefused = true;
        return 0;
    }
    if (transfer.received + length > download.options_.bodyLimit) {
        download.FD_Fail(
            {DownloadFailure::Kind::kTooLarge, "the body is longer than the bound of " +
                                                   std::to_string(download.options_.bodyLimit)});
        return 0;
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(download.fileDescriptor_, data + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            download.FD_Fail(
                {DownloadFailure::Kind::kWrite, std::string("the file could not be written: ") +
                                                    std::strerror(n < 0 ? errno : ENOSPC)});
            return 0;
        }
        written += static_cast<std::size_t>(n);
    }
    transfer.received += length;
    download.FD_Deliver([&download, length](FileDownloadDelegate& delegate) {
        delegate.downloadDidReceiveDataOfLength(download, length);
    });
    return length;
}

int FileDownload::FD_Progress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
    return static_cast<FileDownload*>(self)->cancelled_ ? 1 : 0;
}

void FileDownload::perform() {
    initialiseCurlOnce();
    transfer_ = std::make_unique<Transfer>();
    Transfer& transfer = *transfer_;
    FD_Deliver([this](FileDownloadDelegate& delegate) { delegate.downloadDidBegin(*this); });

    transfer.curl = curl_easy_init();
    if (!transfer.curl) {
        FD_Fail({DownloadFailure::Kind::kTransfer, "no transfer could be made"});
    } else {
        CURL* curl = transfer.curl;
        setTransferOptions(curl, url_, options_.connectTimeout, options_.stallTimeout);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &FileDownload::FD_Header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FileDownload::FD_Write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &FileDownload::FD_Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const CURLcode code = curl_easy_perform(curl);
        // An empty body never reaches the write callback.
        if (code == CURLE_OK && !transfer.bodyBegun && !cancelled_) {
            FD_BeginBody();
        }
        if (code != CURLE_OK && !transfer.failure && !cancelled_) {
            FD_Fail({DownloadFailure::Kind::kTransfer, curl_easy_strerror(code)});
        }
        curl_easy_cleanup(curl);
        transfer.curl = nullptr;
    }

    if (!transfer.failure && !cancelled_ && fileDescriptor_ >= 0) {
        const int descriptor = fileDescriptor_;
        fileDescriptor_ = -1;
        if (::close(descriptor) != 0) {
            FD_Fail({DownloadFailure::Kind::kWrite,
                     std::string("the file could not be written: ") + std::strerror(errno)});
        } else if (options_.verify) {
            if (std::optional<DownloadFailure> refused = options_.verify(filePath_)) {
                FD_Fail(std::move(*refused));
            }
        }
    }
    if (transfer.failure || cancelled_) {
        FD_RemoveFile();
    }
    if (cancelled_) {
        return;
    }
    if (transfer.failure) {
        FD_Deliver([failure = *transfer.failure, this](FileDownloadDelegate& delegate) {
            delegate.downloadDidFailWithError(*this, failure);
        });
    } else {
        FD_Deliver([this](FileDownloadDelegate& delegate) { delegate.downloadDidFinish(*this); });
    }
}

namespace {

struct MemoryFetch {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    const std::function<bool()>* isCancelled = nullptr;
};

std::size_t memoryWrite(char* data, std::size_t size, std::size_t count, void* target) {
    auto& fetch = *static_cast<MemoryFetch*>(target);
    const std::size_t length = size * count;
    if (fetch.body.size() + length > fetch.limit) {
        fetch.tooLarge = true;
        return 0;
    }
    fetch.body.append(data, length);
    return length;
}

int memoryProgress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& fetch = *static_cast<MemoryFetch*>(target);
    return (*fetch.isCancelled && (*fetch.isCancelled)()) ? 1 : 0;
}

} // namespace

FileDownload::Fetched FileDownload::fetchToMemory(const std::string& url, std::size_t limit,
                                                  const std::function<bool()>& isCancelled,
                                                  std::chrono::seconds timeout) {
    initialiseCurlOnce();
    Fetched fetched;
    CURL* curl = curl_easy_init();
    if (!curl) {
        fetched.reason = "no transfer could be made";
        return fetched;
    }
    MemoryFetch target;
    target.limit = limit;
    target.isCancelled = &isCancelled;
    setTransferOptions(curl, url, timeout, timeout);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &memoryWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &memoryProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &target);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.httpStatus);
    curl_easy_cleanup(curl);
    if (target.tooLarge) {
        fetched.outcome = Fetched::Outcome::kTooLarge;
        fetched.reason = "longer than " + std::to_string(limit) + " bytes";
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        fetched.outcome = Fetched::Outcome::kCancelled;
        fetched.reason = "cancelled";
    } else if (code != CURLE_OK) {
        fetched.outcome = Fetched::Outcome::kTransferError;
        fetched.reason = curl_easy_strerror(code);
    } else if (fetched.httpStatus >= 400) {
        fetched.outcome = Fetched::Outcome::kHTTPStatus;
        fetched.reason = "the server answered with status " + std::to_string(fetched.httpStatus);
    } else {
        fetched.outcome = Fetched::Outcome::kBody;
        fetched.body = std::move(target.body);
    }
    return fetched;
}

} // namespace platform
