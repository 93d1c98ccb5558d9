#pragma once

#include <string>
#include <vector>

namespace platform {

// One network interface as the system lists it (an entry per address family, so a name may
// come more than once), with its IFF_* flags from <net/if.h>.
struct NetworkInterface {
    std::string name;
    unsigned flags = 0;
};

// The machine's network interfaces; empty when they cannot be listed.
std::vector<NetworkInterface> networkInterfaces();

} // namespace platform
