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

platform::Dictionary transportError(const std::string& url, const std::string& method,
                                    const std::string& reason) {
    DebugLog("XML-RPC call %@ to %@ failed: %@", method, url, reason);
    return {{RemoteCaller::kTransportErrorKey, reason}};
}

} // namespace

XmlRpcCaller::XmlRpcCaller(std::chrono::milliseconds timeout)
    : timeout_(timeout.count() > 0 ? timeout : kDefaultTimeout) {
    timeout_ = std::min(timeout_, kLongestTimeout);
}

XmlRpcCaller::~XmlRpcCaller() = default;

platform::Dictionary XmlRpcCaller::invoke(const std::string& url, const std::string& method,
                                          const platform::Array& parameters) {
    return call(url, method, [&](xmlrpc_c::paramList& params) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            std::string error;
            auto value = XmlRpcValue::toXmlRpc(parameters[i], &error);
            if (!value) {
                return "parameter " + std::to_string(i + 1) + " cannot be sent: " + error;
            }
            params.add(*value);
        }
        return std::string();
    });
}

platform::Dictionary XmlRpcCaller::invokeWithOrderedStruct(const std::string& url,
                                                           const std::string& method,
                                                           const OrderedStruct& first,
                                                           const platform::Array& rest) {
    return call(url, method, [&](xmlrpc_c::paramList& params) {
        std::string error;
        auto structValue = XmlRpcValue::toXmlRpcStruct(first, &error);
        if (!structValue) {
            return "parameter 1 cannot be sent: " + error;
        }
        params.add(*structValue);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            auto value = XmlRpcValue::toXmlRpc(rest[i], &error);
            if (!value) {
                return "parameter " + std::to_string(i + 2) + " cannot be sent: " + error;
            }
            params.add(*value);
        }
        return std::string();
    });
}

platform::Dictionary
XmlRpcCaller::call(const std::string& url, const std::string& method,
                   const std::function<std::string(xmlrpc_c::paramList&)>& encode) {
    XmlRpcValue::raiseXmlSizeLimit();
    try {
        xmlrpc_c::paramList params;
        if (const std::string error = encode(params); !error.empty()) {
            return transportError(url, method, error);
        }
        std::string callXml;
        xmlrpc_c::xml::generateCall(method, params, &callXml);

        if (!transport_) {
            transport_ = std::make_unique<CurlXmlTransport>(timeout_, XmlRpcValue::kXmlSizeLimit);
        }
        CurlXmlTransport::Carriage carriage(url);
        std::string responseXml;
        transport_->call(&carriage, callXml, &responseXml);

        platform::Dictionary reply = XmlRpcValue::replyFromResponseXml(responseXml);
        if (const auto error = reply.find(kTransportErrorKey); error != reply.end()) {
            DebugLog("XML-RPC call %@ to %@ failed: %@", method, url, error->second);
        } else if (reply.count(kFaultCodeKey) != 0) {
            DebugLog("XML-RPC call %@ to %@ answered fault %@: %@", method, url,
                     reply[kFaultCodeKey], reply[kFaultStringKey]);
        }
        return reply;
    } catch (const std::exception& e) {
        return transportError(url, method, e.what());
    } catch (...) {
        return transportError(url, method, "unknown failure in xmlrpc-c");
    }
}

} // namespace channelservice
