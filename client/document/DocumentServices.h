#pragma once

#include "core/channelservice/ChannelServerEndpoints.h"
#include "core/channelservice/ClientFacts.h"
#include "core/channelservice/RemoteCaller.h"
#include "platform/ProcessInfo.h"

#include <memory>

// What a message document is made with: the process arguments and the channel service's
// caller, facts and endpoints.
struct DocumentServices {
    platform::ProcessInfo process;
    std::shared_ptr<RemoteCaller> caller;
    std::shared_ptr<const ClientFacts> facts;
    ChannelServerEndpoints endpoints;

    // The running program's: XML-RPC over HTTP with the time-out of the user default
    // "VantleRPCTimeout" (seconds, 60 when unset), the system's facts, the configured server.
    static DocumentServices standard(const platform::ProcessInfo& process);
};
