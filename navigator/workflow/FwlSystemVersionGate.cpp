/*
 * Decides whether the navigator may start on a system version, reading the version from the layout
 * and testing both its binary-coded form and its numeric parts.
 */
#include "navigator/workflow/FwlSystemVersionGate.h"

#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "platform/SystemVersion.h"

namespace navigator {

namespace FwlSystemVersionGate {

bool isSupported(const SystemVersionParts& parts) {
    if (parts.binaryCoded > 0x104F) {
        return true;
    }
    // Each part is tested by itself, so 10.4.11 passes but a minor of 0 cannot; such later
    // releases depend on the test above.
    return parts.major > 9 && parts.minor > 3 && parts.bugFix > 10;
}

SystemVersionParts partsOfVersion(std::string_view version) {
    const platform::SystemVersion::Parts parts = platform::SystemVersion::partsOf(version);
    return SystemVersionParts{FwlEnvironmentUtility::binaryCodedVersion(version), parts.major,
                              parts.minor, parts.bugFix};
}

SystemVersionParts systemVersionParts(const platform::SystemLayout& layout) {
    return partsOfVersion(platform::SystemVersion(layout).productVersion());
}

} // namespace FwlSystemVersionGate

} // namespace navigator
