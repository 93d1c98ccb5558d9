#pragma once

#include "platform/SystemLayout.h"

#include <optional>
#include <string>

namespace platform {

// The system version query: "ProductVersion" of the system version property list under the
// root. Linux has no such file of its own, so SUITE_SYSTEM_VERSION, when set, answers instead.
class SystemVersion {
public:
    explicit SystemVersion(SystemLayout layout) : layout_(std::move(layout)) {}

    static constexpr const char* kOverrideEnvironmentVariable = "SUITE_SYSTEM_VERSION";

    // Read afresh at every call; absent when neither source gives a text.
    std::optional<std::string> productVersion() const;

private:
    SystemLayout layout_;
};

} // namespace platform
