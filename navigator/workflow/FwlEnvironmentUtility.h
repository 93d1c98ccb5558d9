#pragma once

#include "platform/NetworkInterfaces.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "platform/Value.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// Facts about the machine: architecture label, system version, free space of the start-up
// volume and whether a network connection is up.
class FwlEnvironmentUtility {
public:
    explicit FwlEnvironmentUtility(platform::SystemLayout layout) : layout_(std::move(layout)) {}

    static std::string architecture() { return "MacI10"; }

    // The system version as a binary-coded number: the major version's two digits in the
    // high byte, then one digit each for minor and maintenance (10.5.8 is 0x1058); 0 when
    // the system version's major part is 0 or above 99. Cached once non-zero.
    std::uint32_t osVersion() const;

    // Binary-coded form of a version text such as "10.6.3"; 0 when it does not begin with a
    // major version of one or two digits. Minor and maintenance versions above 9 count as 9.
    static std::uint32_t binaryCodedVersion(std::string_view version);
    // The same from the numeric parts of a system version.
    static std::uint32_t binaryCodedVersion(const platform::SystemVersion::Parts& parts);

    // Free space of the volume that holds "/" under the root, divided by 1024 byteType times:
    // an integer number of bytes for 0, a real number otherwise; absent when unknown.
    std::optional<platform::Value> freeDiskSizeWithByteType(unsigned byteType) const;

    // True when a point-to-point interface is up and running, or any other interface apart
    // from loopback has its link up and running; also when every update-list address of the
    // settings names this machine, as a server on loopback needs no link.
    static bool isNetworkConnecting();

    using Interface = platform::NetworkInterface;
    // The decision of isNetworkConnecting on a given list of interfaces.
    static bool isNetworkConnecting(const std::vector<Interface>& interfaces);
    // The same, also true when serverAddresses is not empty and each of them is on loopback.
    static bool isNetworkConnecting(const std::vector<Interface>& interfaces,
                                    const std::vector<std::string>& serverAddresses);

    // "localhost", an IPv4 address in 127.0.0.0/8 or "[::1]" (the form of a URL's host).
    static bool isLoopbackHost(std::string_view host);

private:
    platform::SystemLayout layout_;
    mutable std::atomic<std::uint32_t> osVersion_{0};
};

} // namespace navigator
