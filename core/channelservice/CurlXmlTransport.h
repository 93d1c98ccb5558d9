#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <xmlrpc-c/client_transport.hpp>

namespace channelservice {

// An XML transport for xmlrpc-c over one libcurl easy handle, kept from call to call: HTTP/1.1
// keep-alive then carries every call to the same server over one connection, where
// xmlrpc-c's own curl transport makes a handle, and so a connection, for each call.
//
// Each call is a POST of the call document (text/xml) to the carriage's URL, over http or
// https only, without redirects, within the time-out (the whole exchange). Its answer is the
// body of an HTTP 200 response of at most the response limit; the transfer is cut off as soon
// as more arrives. Any other outcome throws girerr::error with the reason.
//
// One thread at a time. start() of the base class calls call() and finishes the transaction
// at once.
class CurlXmlTransport : public xmlrpc_c::clientXmlTransport {
public:
    // Where a call goes.
    class Carriage : public xmlrpc_c::carriageParm {
    public:
        explicit Carriage(std::string url) : url_(std::move(url)) {}
        const std::string& url() const { return url_; }

    private:
        std::string url_;
    };

    // Throws girerr::error when libcurl cannot make a handle.
    CurlXmlTransport(std::chrono::milliseconds timeout, std::size_t responseLimit);
    ~CurlXmlTransport() override;
    CurlXmlTransport(const CurlXmlTransport&) = delete;
    CurlXmlTransport& operator=(const CurlXmlTransport&) = delete;

    // carriage must be a Carriage.
    void call(xmlrpc_c::carriageParm* carriage, const std::string& callXml,
              std::string* responseXml) override;

private:
    // The response body as it arrives, up to the limit.
    struct Body {
        CURL* curl = nullptr;
        std::string* text = nullptr;
        std::size_t limit = 0;
        bool overflowed = false;
    };
    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* body);

    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::chrono::milliseconds timeout_;
    std::size_t responseLimit_;
    Body body_;
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace channelservice
