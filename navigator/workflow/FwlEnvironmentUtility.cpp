/*
 * Derives facts about the machine from system calls, the system layout and the settings: a
 * binary-coded system version, the free space of the root volume and whether a network can be
 * used. A version text is first split into numeric parts, which are then packed into one number;
 * only the system's own version is cached, in an atomic. The network decision is layered: the
 * overload without arguments gathers live interfaces and server addresses and hands them to
 * overloads that judge only what they are given.
 */
#include "navigator/workflow/FwlEnvironmentUtility.h"

#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlURLLoader.h"
#include "platform/SystemVersion.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/statvfs.h>

#include <algorithm>

namespace navigator {

std::uint32_t FwlEnvironmentUtility::binaryCodedVersion(std::string_view version) {
    return binaryCodedVersion(platform::SystemVersion::partsOf(version));
}

std::uint32_t
FwlEnvironmentUtility::binaryCodedVersion(const platform::SystemVersion::Parts& parts) {
    if (parts.major == 0 || parts.major > 99)
        return 0;
    // Each part gets one decimal digit, so 10.4.11 becomes 0x1049.
    const unsigned minor = std::min(parts.minor, 9u);
    const unsigned bugFix = std::min(parts.bugFix, 9u);
    // More significant parts sit in higher bits, so codes compare in version order: 10.5.8
    // (0x1058) is below 10.6.3 (0x1063).
    return ((parts.major / 10) << 12) | ((parts.major % 10) << 8) | (minor << 4) | bugFix;
}

std::uint32_t FwlEnvironmentUtility::osVersion() const {
    // Zero doubles as "not known yet", so a reading that gives 0 is repeated at the next call.
    std::uint32_t version = osVersion_.load();
    if (version == 0) {
        version = binaryCodedVersion(platform::SystemVersion(layout_).parts());
        osVersion_.store(version);
    }
    return version;
}

std::optional<platform::Value>
FwlEnvironmentUtility::freeDiskSizeWithByteType(unsigned byteType) const {
    struct statvfs info {};
    if (statvfs(layout_.resolve("/").c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened first so that the product is computed in 64 bits.
    const auto bytes =
        static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
    if (byteType == 0)
        return platform::Value(bytes);
    // With byteType 3, 5368709120 bytes become 5.0.
    double size = static_cast<double>(bytes);
    for (unsigned i = 0; i < byteType; ++i)
        size /= 1024.0;
    return platform::Value(size);
}

bool FwlEnvironmentUtility::isNetworkConnecting(const std::vector<Interface>& interfaces) {
    constexpr unsigned upAndRunning = IFF_UP | IFF_RUNNING;
    return std::any_of(interfaces.begin(), interfaces.end(), [](const Interface& interface) {
        if (interface.flags & IFF_LOOPBACK)
            return false;
        return (interface.flags & upAndRunning) == upAndRunning;
    });
}

bool FwlEnvironmentUtility::isNetworkConnecting(const std::vector<Interface>& interfaces,
                                                const std::vector<std::string>& serverAddresses) {
    if (isNetworkConnecting(interfaces))
        return true;
    // all_of is true for an empty list, hence the separate check. One address without a readable
    // host, or with a host elsewhere, makes the answer false.
    return !serverAddresses.empty() &&
           std::all_of(serverAddresses.begin(), serverAddresses.end(), [](const std::string& url) {
               const std::optional<std::string> host = FwlURLLoader::hostOf(url);
               return host && isLoopbackHost(*host);
           });
}

bool FwlEnvironmentUtility::isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

bool FwlEnvironmentUtility::isNetworkConnecting() {
    const FwlSettingModeManager& settings = FwlSettingModeManager::sharedManager();
    return isNetworkConnecting(platform::networkInterfaces(),
                               {settings.modelListURLPath(), settings.softwareListURLPath(),
                                settings.rcxFileListURLPath(),
                                settings.firmwareInformationURLPath()});
}

} // namespace navigator
