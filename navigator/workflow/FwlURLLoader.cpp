/*
 * Fetches one address into memory with libcurl and checks addresses with libcurl's own URL parser.
 * During a transfer two callbacks share one Transfer record: one collects the body, the other
 * polls for cancellation. Both stop libcurl through their return value and leave a flag, and the
 * flags are read after the transfer to tell these stops from network failures.
 */
#include "navigator/workflow/FwlURLLoader.h"

#include "platform/CurlGlobal.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace navigator {

namespace {

struct Transfer {
    const FwlURLLoader::Options* options = nullptr;
    std::string body;
    bool tooLarge = false;
    bool cancelled = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // Subtracting avoids an overflowing sum, and cannot wrap because the stored body never exceeds
    // the bound. With a bound of 10 and 8 bytes held, a chunk of 2 fits and a chunk of 3 is
    // refused. Returning 0 for a non-empty chunk makes libcurl abort.
    if (length > transfer->options->bodyLimit - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, length);
    return length;
}

int checkCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->options->isCancelled && transfer->options->isCancelled()) {
        transfer->cancelled = true;
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

} // namespace

namespace {

// The scheme and host of an address curl can parse, else absent.
std::optional<std::pair<std::string, std::string>> schemeAndHost(std::string_view url) {
    platform::initialiseCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return std::nullopt;
    std::pair<std::string, std::string> parts{scheme, ""};
    // libcurl hands over ownership of the string, so it is freed once copied, before the host
    // lookup can return early.
    curl_free(scheme);
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    if (host != nullptr)
        parts.second = host;
    curl_free(host);
    return parts;
}

} // namespace

bool FwlURLLoader::isFetchableURL(std::string_view url) {
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of non-ASCII letters fall at 0x80 and above, so such an address must arrive
        // percent-encoded.
        if (byte <= 0x20 || byte >= 0x7F)
            return false;
        // Percent signs and square brackets are not in this set, so "%20" and IPv6 literals pass.
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            return false;
    }
    const auto parts = schemeAndHost(url);
    return parts && !parts->second.empty() && (parts->first == "http" || parts->first == "https");
}

// Unlike isFetchableURL, this does not limit the scheme to http or https.
std::optional<std::string> FwlURLLoader::hostOf(std::string_view url) {
    auto parts = schemeAndHost(url);
    if (!parts || parts->second.empty())
        return std::nullopt;
    return std::move(parts->second);
}

FwlURLLoader::Result FwlURLLoader::get(const std::string& url, const Options& options) {
    Result result;
    // A request cancelled beforehand ends here without opening a connection.
    if (options.isCancelled && options.isCancelled()) {
        result.outcome = Outcome::kCancelled;
        return result;
    }
    platform::initialiseCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        result.errorText = "cannot create a transfer";
        return result;
    }
    Transfer transfer;
    transfer.options = &options;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirect targets are limited separately, so a server cannot send the transfer on to another
    // scheme such as file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Worker threads must not get signals for time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout.count()));
    // Fewer than 1 byte per second for the whole timeout counts as stalled. The total time has no
    // limit, so a slow but steady download may run longer than the timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Stops early when the size is announced; writeBody enforces the bound on what really arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.bodyLimit));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and without it checkCancel would not be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    // The flags come before the code, because libcurl reports both deliberate stops as errors too
    // and they would otherwise look like transfer errors.
    if (transfer.cancelled) {
        result.outcome = Outcome::kCancelled;
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = Outcome::kTooLarge;
    } else if (code != CURLE_OK) {
        result.outcome = Outcome::kTransferError;
        // The buffer starts zeroed, so an empty one means libcurl gave no detail and the general
        // text for the code is used. A partly received body is dropped.
        result.errorText = *errorBuffer != '\0' ? errorBuffer : curl_easy_strerror(code);
    } else {
        result.outcome = Outcome::kBody;
        result.body = std::move(transfer.body);
    }
    return result;
}

} // namespace navigator
