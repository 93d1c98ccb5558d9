#pragma once

#include "platform/Error.h"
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
// the exchange itself failed). The reply is the form the channel manager reads; the caller
// works with a platform::Result and turns it into a reply with replyOf at the very end.
class RemoteCaller {
public:
    static constexpr const char* kResultKey = "/Result";
    static constexpr const char* kFaultCodeKey = "/FaultCode";
    static constexpr const char* kFaultStringKey = "/FaultString";
    static constexpr const char* kTransportErrorKey = "/TransportError";

    // The domains of a call's errors: the server's fault (its fault code and string as code
    // and message), and the exchange itself (no connection, time-out, HTTP error, a response
    // that is not XML-RPC, a parameter that XML-RPC cannot carry).
    static constexpr const char* kFaultDomain = "XML-RPC fault";
    static constexpr const char* kTransportDomain = "XML-RPC transport";

    // A call's outcome as a reply: {"/Result": value}, {"/FaultCode", "/FaultString"} for an
    // error of kFaultDomain, {"/TransportError": message} for any other error.
    static platform::Dictionary replyOf(const platform::Result<platform::Value>& outcome) {
        if (outcome) {
            return {{kResultKey, *outcome}};
        }
        const platform::Error& error = outcome.error();
        if (error.domain == kFaultDomain) {
            return {{kFaultCodeKey, static_cast<long long>(error.code)},
                    {kFaultStringKey, error.message}};
        }
        return {{kTransportErrorKey, error.message}};
    }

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
