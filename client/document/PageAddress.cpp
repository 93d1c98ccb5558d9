#include "client/document/PageAddress.h"

#include "platform/PercentEncoding.h"

#include <cctype>
#include <string>

namespace client {

namespace {

// The address's scheme in lower case, or empty when it has none. Browsers drop leading and
// trailing spaces and control characters and tabs or line breaks inside a scheme, so
// "  java\tscript:" is still script: those count here as they would there.
std::string schemeOf(std::string_view address) {
    std::string scheme;
    std::size_t i = 0;
    while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20) {
        ++i;
    }
    for (; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c == ':') {
            return scheme;
        }
        const bool first = scheme.empty();
        if (!(std::isalpha(c) ||
              (!first && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) {
            return {};
        }
        scheme += static_cast<char>(std::tolower(c));
    }
    return {};
}

} // namespace

bool isLoadablePageAddress(std::string_view address) {
    const std::string scheme = schemeOf(address);
    if (scheme == "http" || scheme == "https" || scheme == "qrc") {
        return true;
    }
    return address == "about:blank";
}

bool isFetchableIconAddress(std::string_view address) {
    const std::string scheme = schemeOf(address);
    return scheme == "http" || scheme == "https";
}

std::string fileURLForPath(const std::filesystem::path& path) {
    // The unreserved characters, "/" and the sub-delimiters a path segment may hold.
    return "file://" + platform::percentEncoded(path.string(), "/-._~!$&'()*+,;=:@");
}

} // namespace client
