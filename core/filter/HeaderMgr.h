#pragma once

#include "platform/SystemVersion.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace filter {

// The header supplier of the filter language: "plat" and "osys" (any letter case) about this
// machine, filled on demand and kept for the supplier's life.
class HeaderMgr {
public:
    explicit HeaderMgr(platform::SystemVersion systemVersion);

    // The cached value under the name as given; else "Mac" for plat, the system version for
    // osys (absent, and not cached, only when the query answers empty text, which the
    // build's compatibility version rules out) and empty text for any other name.
    // The system version is read at every cache miss.
    std::optional<std::string> getHeader(const std::string& name);

private:
    platform::SystemVersion mSystemVersion;
    std::map<std::string, std::string, std::less<>> mHeaderFields;
};

} // namespace filter
