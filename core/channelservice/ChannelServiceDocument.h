#pragma once

#include <optional>
#include <string>

namespace store {
class ManagedObjectContext;
}

namespace channelservice {

// What the channel service client needs of the message document: its store, the user's
// identifier, the download source and the test-server flag.
class ChannelServiceDocument {
public:
    virtual ~ChannelServiceDocument() = default;
    virtual store::ManagedObjectContext& managedObjectContext() = 0;
    virtual std::string userUuid() = 0;
    virtual bool useTestServer() const = 0;
    virtual std::optional<std::string> downloadSourceMfgr() const = 0;
};

} // namespace channelservice
