/*
 * Joins a base address, the service path and a debug query into the live and test addresses; a
 * server named in the environment replaces both configured hosts.
 */
#include "core/channelservice/ChannelServerEndpoints.h"

#include "core/channelservice/ChannelServerHosts.h"

#include <cstdlib>

namespace channelservice {

namespace {

std::string withoutTrailingSlashes(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

} // namespace

ChannelServerEndpoints ChannelServerEndpoints::onServer(const std::string& base) {
    const std::string root = withoutTrailingSlashes(base) + kServicePath;
    return {root + "?debug=0", root + "?debug=1"};
}

ChannelServerEndpoints ChannelServerEndpoints::configured() {
    // A variable that is set but empty counts as unset.
    if (const char* server = std::getenv(kOverrideEnvironmentVariable);
        server != nullptr && *server != '\0') {
        return onServer(server);
    }
    return {withoutTrailingSlashes(VANTLE_CHANNEL_LIVE_HOST) + kServicePath + "?debug=0",
            withoutTrailingSlashes(VANTLE_CHANNEL_TEST_HOST) + kServicePath + "?debug=1"};
}

} // namespace channelservice
