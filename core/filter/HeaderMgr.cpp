/*
 * Answers header names from a cache, working out a value only on a miss.
 */
#include "core/filter/HeaderMgr.h"

#include "platform/DebugLog.h"

#include <strings.h>

#include <utility>

namespace filter {

HeaderMgr::HeaderMgr(platform::SystemVersion systemVersion)
    : mSystemVersion(std::move(systemVersion)) {}

std::optional<std::string> HeaderMgr::getHeader(const std::string& name) {
    // The cache compares exact spelling while the tests below ignore letter case, so "PLAT" and
    // "plat" get separate entries.
    if (const auto cached = mHeaderFields.find(name); cached != mHeaderFields.end()) {
        return cached->second;
    }
    const std::string productVersion = mSystemVersion.productVersion();
    std::string value;
    if (::strcasecmp(name.c_str(), "plat") == 0) {
        value = "Mac";
    } else if (::strcasecmp(name.c_str(), "osys") == 0) {
        if (productVersion.empty()) {
            return std::nullopt;
        }
        value = productVersion;
    } else {
        // An unknown name keeps the empty value and is cached, so each spelling gets here once.
        DebugLog("Unknown header field requested in AppController : %@", name);
    }
    mHeaderFields.emplace(name, value);
    return value;
}

} // namespace filter
