#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Synchronous HTTP GET on the calling thread (the server access worker), through libcurl: no
// cache, redirects followed (HTTP and HTTPS only), a bound on the body and a cancel check that
// is polled while the transfer runs. The HTTP status is reported but decides nothing: whatever
// body arrives is the body.
class FwlURLLoader {
public:
    // Larger than any list or information file the server sends.
    static constexpr std::size_t kDefaultBodyLimit = 16 * 1024 * 1024;
    // A transfer that receives nothing for this long fails, as does a connection not made.
    static constexpr std::chrono::seconds kDefaultTimeout{60};

    enum class Outcome {
        kBody,          // a body arrived (possibly empty)
        kTransferError, // no connection, a broken transfer, a time-out
        kCancelled,     // the cancel check answered true
        kTooLarge,      // the body is longer than the bound
    };

    struct Result {
        Outcome outcome = Outcome::kTransferError;
        std::string body;
        long httpStatus = 0;
        // libcurl's reason for a transfer error.
        std::string errorText;
    };

    struct Options {
        std::size_t bodyLimit = kDefaultBodyLimit;
        std::chrono::seconds timeout = kDefaultTimeout;
        // Polled while the transfer runs (at least once a second); true stops it.
        std::function<bool()> isCancelled;
    };

    static Result get(const std::string& url, const Options& options);
    static Result get(const std::string& url) { return get(url, Options{}); }

    // Whether the text is an absolute http or https address that can be fetched as it stands:
    // printable ASCII without spaces, quotes, angle brackets or braces, and a host.
    static bool isFetchableURL(std::string_view url);

    // The host of an address (an IPv6 literal in brackets), absent when it has none.
    static std::optional<std::string> hostOf(std::string_view url);
};

} // namespace navigator
