#pragma once

#include "platform/Value.h"

#include <string>
#include <utility>
#include <vector>

namespace channelservice {

// Struct members in the order they go on the wire.
using OrderedStruct = std::vector<std::pair<std::string, platform::Value>>;

// The XML-RPC method-invocation service as the channel service client uses it: one
// synchronous call with positional parameters. The reply dictionary holds the method's return
// value under "/Result"; a fault or a transport failure gives a reply without "/Result"
// (with "/FaultCode" and "/FaultString" when the server sent a fault, "/TransportError" when
// the exchange itself failed).
class RemoteCaller {
public:
    static constexpr const char* kResultKey = "/Result";
    static constexpr const char* kFaultCodeKey = "/FaultCode";
    static constexpr const char* kFaultStringKey = "/FaultString";
    static constexpr const char* kTransportErrorKey = "/TransportError";

    virtual ~RemoteCaller() = default;
    virtual platform::Dictionary invoke(const std::string& url, const std::string& method,
                                        const platform::Array& parameters) = 0;

    // A call whose first parameter is a struct sent with its members in the given order,
    // followed by the other parameters. Callers that cannot keep the order send the members
    // sorted by name.
    virtual platform::Dictionary invokeWithOrderedStruct(const std::string& url,
                                                         const std::string& method,
                                                         const OrderedStruct& first,
                                                         const platform::Array& rest) {
        platform::Dictionary members;
        for (const auto& [key, value] : first) {
            members.insert_or_assign(key, value);
        }
        platform::Array parameters{platform::Value(std::move(members))};
        parameters.insert(parameters.end(), rest.begin(), rest.end());
        return invoke(url, method, parameters);
    }
};

} // namespace channelservice
