#pragma once

#include "platform/SystemLayout.h"

#include <string>
#include <string_view>

namespace platform {

// The system version query. In order: "ProductVersion" of the system version property list
// under the root, SUITE_SYSTEM_VERSION, and otherwise the compatibility version the build
// reports (SUITE_COMPATIBILITY_SYSTEM_VERSION, "10.6.8" by default), since Linux has no
// version file of its own. So the answer is never empty on Linux.
class SystemVersion {
public:
    explicit SystemVersion(SystemLayout layout)
        : SystemVersion(std::move(layout), compatibilityVersion()) {}
    // With a compatibility version other than the build's.
    SystemVersion(SystemLayout layout, std::string compatibility)
        : layout_(std::move(layout)), compatibility_(std::move(compatibility)) {}

    static constexpr const char* kOverrideEnvironmentVariable = "SUITE_SYSTEM_VERSION";

    // The compatibility version of the build.
    static std::string compatibilityVersion();

    // The numeric parts of a version: major, minor and bug-fix.
    struct Parts {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned bugFix = 0;
        bool operator==(const Parts&) const = default;
    };
    // The leading decimal numbers of a text, separated by dots ("10.4.11" gives 10, 4, 11);
    // a part that is missing or not a number is 0, and so is every part after it.
    static Parts partsOf(std::string_view version);

    // Read afresh at every call: a version file without a text "ProductVersion" (or with an
    // empty one) counts as missing, and so does an empty SUITE_SYSTEM_VERSION.
    std::string productVersion() const;
    // The parts of productVersion.
    Parts parts() const { return partsOf(productVersion()); }

private:
    SystemLayout layout_;
    std::string compatibility_;
};

} // namespace platform
