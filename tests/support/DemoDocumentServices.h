#pragma once

#include "client/document/DocumentServices.h"
#include "core/channelservice/ChannelServerEndpoints.h"
#include "core/channelservice/XmlRpcCaller.h"
#include "platform/ProcessInfo.h"
#include "tests/support/FixedClientFacts.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace channelservice::testing {

// The services of a document that talks to the channel server at the address over XML-RPC
// (five-second time-out) and reports fixed facts without a country: the document of the
// integration tests against the demo channel server.
inline client::DocumentServices servicesOnServer(const std::string& address,
                                                 std::vector<std::string> arguments = {"vantle"}) {
    return client::DocumentServices{platform::ProcessInfo(std::move(arguments)),
                                    std::make_shared<XmlRpcCaller>(std::chrono::seconds(5)),
                                    std::make_shared<FixedFacts>(std::nullopt),
                                    ChannelServerEndpoints::onServer(address)};
}

} // namespace channelservice::testing
