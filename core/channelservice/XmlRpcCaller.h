#pragma once

#include "core/channelservice/RemoteCaller.h"
#include "platform/Error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace xmlrpc_c {
class paramList;
} // namespace xmlrpc_c

namespace channelservice {

class CurlXmlTransport;

// RemoteCaller over HTTP with xmlrpc-c: the call document is written by xmlrpc-c, carried by
// CurlXmlTransport and the response read back by xmlrpc-c (XmlRpcValue). Every call has a
// time limit, so a server that accepts the connection and never answers cannot hang the
// caller; the response may be as large as XmlRpcValue::kXmlSizeLimit; nil values are read as
// null. invoke never throws: a fault gives "/FaultCode" and "/FaultString", anything else that
// goes wrong (no connection, time-out, HTTP error, a body that is not XML-RPC, a parameter
// that XML-RPC cannot carry) gives "/TransportError". Failures are traced through DebugLog.
//
// One caller serves one thread at a time. Its transport is made on first use and kept with
// its connection, so a synchronisation run, whose calls all go to one server, uses one
// connection for all of them (while the server keeps it open).
class XmlRpcCaller : public RemoteCaller {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::seconds{60}};
    static constexpr std::chrono::milliseconds kLongestTimeout{std::chrono::hours{24}};

    // A time-out of zero or less means the default, so a call never waits without limit; one
    // longer than kLongestTimeout is cut to it.
    explicit XmlRpcCaller(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~XmlRpcCaller() override;
    XmlRpcCaller(const XmlRpcCaller&) = delete;
    XmlRpcCaller& operator=(const XmlRpcCaller&) = delete;

    platform::Dictionary invoke(const std::string& url, const std::string& method,
                                const platform::Array& parameters) override;
    // Sends the first struct's members in the given order.
    platform::Dictionary invokeWithOrderedStruct(const std::string& url, const std::string& method,
                                                 const OrderedStruct& first,
                                                 const platform::Array& rest) override;

    // The time limit of each call, whole exchange included.
    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    // Fills the call's parameter list, or fails with the reason (as an error of kTransportDomain).
    using Encoder = std::function<platform::Result<void>(xmlrpc_c::paramList&)>;
    // Sends the parameters that encode() adds to the list: the returned value or the error,
    // traced. Never throws: an exception on the way is a transport error.
    platform::Result<platform::Value> call(const std::string& url, const std::string& method,
                                           const Encoder& encode);

    std::chrono::milliseconds timeout_;
    std::unique_ptr<CurlXmlTransport> transport_;
};

} // namespace channelservice
