#include "platform/SystemVersion.h"

#include "platform/PropertyList.h"

#include <charconv>
#include <cstdlib>

#ifndef SUITE_COMPATIBILITY_SYSTEM_VERSION
#error "SUITE_COMPATIBILITY_SYSTEM_VERSION must be set by the build"
#endif

namespace platform {

std::string SystemVersion::compatibilityVersion() {
    return SUITE_COMPATIBILITY_SYSTEM_VERSION;
}

SystemVersion::Parts SystemVersion::partsOf(std::string_view version) {
    Parts parts;
    unsigned* const fields[] = {&parts.major, &parts.minor, &parts.bugFix};
    const char* at = version.data();
    const char* const end = version.data() + version.size();
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') {
                break;
            }
            ++at;
        }
        unsigned value = 0;
        const auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc()) {
            break;
        }
        *fields[i] = value;
        at = next;
    }
    return parts;
}

std::string SystemVersion::productVersion() const {
    if (const auto plist =
            PropertyList::readFile(layout_.resolve(SystemLayout::kSystemVersionFile))) {
        if (const Value* version = plist->find("ProductVersion");
            version != nullptr && version->isString() && !version->asString()->empty()) {
            return *version->asString();
        }
    }
    if (const char* forced = std::getenv(kOverrideEnvironmentVariable);
        forced != nullptr && *forced != '\0') {
        return forced;
    }
    return compatibility_;
}

} // namespace platform
