#include "platform/SystemVersion.h"

#include "platform/PropertyList.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> SystemVersion::productVersion() const {
    if (const char* forced = std::getenv(kOverrideEnvironmentVariable);
        forced != nullptr && *forced != '\0') {
        return std::string(forced);
    }
    const auto plist = PropertyList::readFile(layout_.resolve(SystemLayout::kSystemVersionFile));
    if (!plist) {
        return std::nullopt;
    }
    const Value* version = plist->find("ProductVersion");
    if (version == nullptr || !version->isString()) {
        return std::nullopt;
    }
    return *version->asString();
}

} // namespace platform
