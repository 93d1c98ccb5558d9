/*
 * Carries XML-RPC calls as HTTP POSTs over one libcurl handle that is set up once and reused. Each
 * call points the shared body record at the caller's response string, lets the write callback fill
 * it up to a size limit, then turns any failure into a thrown girerr::error. The handle, body
 * record and error buffer are shared between calls, so calls on one object must not overlap.
 */
#include "core/channelservice/CurlXmlTransport.h"

#include "platform/CurlGlobal.h"

#include <algorithm>
#include <xmlrpc-c/girerr.hpp>

namespace channelservice {

namespace {

// Whole multiples read as MiB: 2097152 gives "2 MiB", while 1500000 gives "1500000 bytes".
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

} // namespace

CurlXmlTransport::CurlXmlTransport(std::chrono::milliseconds timeout, std::size_t responseLimit)
    : timeout_(timeout), responseLimit_(responseLimit) {
    platform::initialiseCurlOnce();
    // The destructor does not run when a constructor throws, so the handle and list are released
    // here first.
    const auto fail = [this](const char* reason) {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
        throw girerr::error(reason);
    };
    curl_ = curl_easy_init();
    if (curl_ == nullptr) {
        fail("libcurl cannot make a handle");
    }
    // No "Expect: 100-continue" before larger calls: it costs a round trip, or a second's wait
    // when the server does not answer it.
    for (const char* header : {"Content-Type: text/xml", "Expect:"}) {
        // On failure curl_slist_append returns null and leaves the old list intact, so headers_ is
        // replaced only after the check.
        curl_slist* longer = curl_slist_append(headers_, header);
        if (longer == nullptr) {
            fail("out of memory for the request headers");
        }
        headers_ = longer;
    }
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    // This stops a response whose announced length is too large; receive also counts the bytes
    // that really arrive, for servers that announce none.
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(responseLimit_));
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlXmlTransport::receive);
    // libcurl keeps these addresses, not copies, so body_ and error_ must stay in place for the
    // life of the handle.
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    if (curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        fail("libcurl cannot be limited to http and https");
    }
}

CurlXmlTransport::~CurlXmlTransport() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
}

std::size_t CurlXmlTransport::receive(char* data, std::size_t size, std::size_t count,
                                      void* opaque) {
    Body& body = *static_cast<Body*>(opaque);
    const std::size_t length = size * count;
    // Subtracting from the limit avoids overflow in a sum, and the text never exceeds the limit.
    // With a limit of 100 and 90 bytes held, 10 more fit and 11 are refused.
    if (length > body.limit - body.text->size()) {
        body.overflowed = true;
        return 0; // ends the transfer
    }
    // Only the first chunk reserves space. The announced length is -1 when unknown, and capping it
    // at the limit keeps a header from demanding more memory than a response may use.
    if (body.text->empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(body.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            body.text->reserve(std::min(static_cast<std::size_t>(announced), body.limit));
        }
    }
    body.text->append(data, length);
    return length;
}

void CurlXmlTransport::call(xmlrpc_c::carriageParm* carriage, const std::string& callXml,
                            std::string* responseXml) {
    if (responseXml == nullptr) {
        throw girerr::error("a call needs a place for the response");
    }
    responseXml->clear();
    // The cast also gives null for a null carriage, so both cases end in the same error.
    const auto* target = dynamic_cast<const Carriage*>(carriage);
    if (target == nullptr) {
        throw girerr::error("a call needs the server's URL");
    }
    body_ = Body{curl_, responseXml, responseLimit_, false};
    // libcurl may fail without writing a message, so an old one must not linger.
    error_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_URL, target->url().c_str());
    // libcurl does not copy the POST data, so callXml has to outlive the transfer; the explicit
    // size spares it from looking for a terminator.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, callXml.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(callXml.size()));
    const CURLcode code = curl_easy_perform(curl_);
    // The handle keeps no pointer into this call's strings beyond it.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
    const bool overflowed = body_.overflowed;
    body_ = Body{};

    std::string failure;
    long status = 0;
    // Overflow is tested first because the aborted write would otherwise be reported as a general
    // write error.
    if (overflowed || code == CURLE_FILESIZE_EXCEEDED) {
        failure = "response larger than " + sizeText(responseLimit_);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        failure = "no answer within " + std::to_string(timeout_.count()) + " ms";
    } else if (code != CURLE_OK) {
        failure = curl_easy_strerror(code);
        if (error_[0] != '\0') {
            failure += std::string(": ") + error_;
        }
    } else if (curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
               status != 200) {
        failure = "HTTP status " + std::to_string(status) + ", not 200";
    }
    if (!failure.empty()) {
        // A partial body or an error page may already be in the caller's string, so it is emptied
        // before the throw.
        responseXml->clear();
        throw girerr::error(failure);
    }
}

} // namespace channelservice
