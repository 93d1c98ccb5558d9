#include "navigator/workflow/FwlSystemVersionGate.h"

#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "platform/SystemVersion.h"

#include <charconv>
#include <optional>

namespace FwlSystemVersionGate {

bool isSupported(const SystemVersionParts& parts) {
    if (parts.binaryCoded > 0x104F) {
        return true;
    }
    return parts.major > 9 && parts.minor > 3 && parts.bugFix > 10;
}

SystemVersionParts partsOfVersion(std::string_view version) {
    SystemVersionParts parts;
    parts.binaryCoded = FwlEnvironmentUtility::binaryCodedVersion(version);
    std::uint32_t* const numbers[] = {&parts.major, &parts.minor, &parts.bugFix};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint32_t value = 0;
        const char* begin = version.data() + pos;
        const char* end = version.data() + version.size();
        const auto [next, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc()) {
            break;
        }
        *numbers[i] = value;
        pos = static_cast<std::size_t>(next - version.data());
        if (pos >= version.size() || version[pos] != '.') {
            break;
        }
        ++pos;
    }
    return parts;
}

SystemVersionParts systemVersionParts(const platform::SystemLayout& layout) {
    const std::optional<std::string> version = platform::SystemVersion(layout).productVersion();
    return version ? partsOfVersion(*version) : SystemVersionParts{};
}

} // namespace FwlSystemVersionGate
