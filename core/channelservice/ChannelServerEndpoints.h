#pragma once

#include <string>

namespace channelservice {

// The channel server's two endpoints: the live one ("debug=0") and the test one ("debug=1"),
// each an absolute HTTP address with the service path and query.
struct ChannelServerEndpoints {
    std::string live;
    std::string test;

    static constexpr const char* kServicePath = "/enrolvia/qorvex/rpc/qorvex.php";
    static constexpr const char* kOverrideEnvironmentVariable = "VANTLE_CHANNEL_SERVER";

    // Both endpoints on one server base address ("http://127.0.0.1:8080").
    static ChannelServerEndpoints onServer(const std::string& base);
    // The hosts the build was configured with, or the server named by VANTLE_CHANNEL_SERVER
    // (then used for both endpoints, told apart by their query).
    static ChannelServerEndpoints configured();
};

} // namespace channelservice
