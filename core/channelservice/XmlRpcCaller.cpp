/*
 * Carries out one XML-RPC exchange per invocation. Both public methods hand call() a callback that
 * fills the parameter list. call() then writes the call document, sends it over the transport and
 * reads the response back into a value or an error. Outcomes stay platform::Result until replyOf
 * turns them into the reply dictionary as the last step. The transport lives on between calls, so
 * two calls on one object must not overlap.
 */
#include "core/channelservice/XmlRpcCaller.h"

#include "core/channelservice/CurlXmlTransport.h"
#include "core/channelservice/XmlRpcValue.h"
#include "platform/DebugLog.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <xmlrpc-c/xml.hpp>

namespace channelservice {

namespace {

platform::Error cannotSend(std::string reason) {
    return platform::Error{RemoteCaller::kTransportDomain, 0, std::move(reason)};
}

} // namespace

// Zero or a negative time-out becomes kDefaultTimeout, and a longer one than kLongestTimeout is
// cut: 0 gives 60 seconds, 48 hours gives 24 hours.
XmlRpcCaller::XmlRpcCaller(std::chrono::milliseconds timeout)
    : timeout_(timeout.count() > 0 ? timeout : kDefaultTimeout) {
    timeout_ = std::min(timeout_, kLongestTimeout);
}

// Defined here because the header only declares CurlXmlTransport, and the unique_ptr needs the
// complete type to delete it.
XmlRpcCaller::~XmlRpcCaller() = default;

platform::Dictionary XmlRpcCaller::invoke(const std::string& url, const std::string& method,
                                          const platform::Array& parameters) {
    return replyOf(call(url, method, [&](xmlrpc_c::paramList& params) -> platform::Result<void> {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            auto value = XmlRpcValue::toXmlRpc(parameters[i]);
            if (!value) {
                // Positions count from 1 in the message, so parameters[0] is reported as parameter
                // 1.
                return cannotSend("parameter " + std::to_string(i + 1) +
                                  " cannot be sent: " + value.error().message);
            }
            params.add(*value);
        }
        return {};
    }));
}

platform::Dictionary XmlRpcCaller::invokeWithOrderedStruct(const std::string& url,
                                                           const std::string& method,
                                                           const OrderedStruct& first,
                                                           const platform::Array& rest) {
    return replyOf(call(url, method, [&](xmlrpc_c::paramList& params) -> platform::Result<void> {
        auto structValue = XmlRpcValue::toXmlRpcStruct(first);
        if (!structValue) {
            return cannotSend("parameter 1 cannot be sent: " + structValue.error().message);
        }
        params.add(*structValue);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            auto value = XmlRpcValue::toXmlRpc(rest[i]);
            if (!value) {
                // The struct is parameter 1, so rest[0] is reported as parameter 2.
                return cannotSend("parameter " + std::to_string(i + 2) +
                                  " cannot be sent: " + value.error().message);
            }
            params.add(*value);
        }
        return {};
    }));
}

platform::Result<platform::Value>
XmlRpcCaller::call(const std::string& url, const std::string& method, const Encoder& encode) {
    XmlRpcValue::raiseXmlSizeLimit();
    // Running the exchange in a lambda gathers its early returns and exceptions into one outcome,
    // so the trace below sees them all.
    platform::Result<platform::Value> outcome = [&]() -> platform::Result<platform::Value> {
        try {
            xmlrpc_c::paramList params;
            // A parameter that cannot be encoded ends the call here, before a transport is made or
            // anything is sent.
            if (const platform::Result<void> encoded = encode(params); !encoded) {
                return encoded.error();
            }
            std::string callXml;
            xmlrpc_c::xml::generateCall(method, params, &callXml);

            // Made by the first call that gets this far and reused by later ones. It takes the
            // time-out at that moment, which holds because timeout_ does not change after
            // construction.
            if (!transport_) {
                transport_ =
                    std::make_unique<CurlXmlTransport>(timeout_, XmlRpcValue::kXmlSizeLimit);
            }
            CurlXmlTransport::Carriage carriage(url);
            std::string responseXml;
            transport_->call(&carriage, callXml, &responseXml);
            return XmlRpcValue::resultFromResponseXml(responseXml);
        } catch (const std::exception&) {
            return platform::Error::fromException(kTransportDomain);
        } catch (...) {
            return platform::Error{kTransportDomain, 0, "unknown failure in xmlrpc-c"};
        }
    }();
    if (!outcome) {
        const platform::Error& error = outcome.error();
        if (error.domain == kFaultDomain) {
            DebugLog("XML-RPC call %@ to %@ answered fault %@: %@", method, url,
                     platform::Value(static_cast<long long>(error.code)),
                     platform::Value(error.message));
        } else {
            DebugLog("XML-RPC call %@ to %@ failed: %@", method, url, error.message);
        }
    }
    return outcome;
}

} // namespace channelservice
