#include "platform/NetworkInterfaces.h"

#include <ifaddrs.h>

namespace platform {

std::vector<NetworkInterface> networkInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::vector<NetworkInterface> interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name != nullptr) {
            interfaces.push_back({entry->ifa_name, entry->ifa_flags});
        }
    }
    ::freeifaddrs(list);
    return interfaces;
}

} // namespace platform
