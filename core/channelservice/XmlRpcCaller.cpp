#include "core/channelservice/XmlRpcCaller.h"

#include "core/channelservice/XmlRpcValue.h"
#include "platform/DebugLog.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <xmlrpc-c/client_transport.hpp>
#include <xmlrpc-c/girerr.hpp>
#include <xmlrpc-c/xml.hpp>

namespace {

platform::Dictionary transportError(const std::string& url, const std::string& method,
                                    const std::string& reason) {
    DebugLog("XML-RPC call %@ to %@ failed: %@", method, url, reason);
    return {{RemoteCaller::kTransportErrorKey, reason}};
}

// The end of one HTTP exchange, as the transport reports it.
struct Exchange {
    bool done = false;
    std::string responseXml;
    std::string error; // empty unless the exchange failed
};

class ExchangeTransaction : public xmlrpc_c::xmlTransaction {
public:
    explicit ExchangeTransaction(std::shared_ptr<Exchange> exchange)
        : exchange_(std::move(exchange)) {}

    void finish(const std::string& responseXml) const override {
        exchange_->responseXml = responseXml;
        exchange_->done = true;
    }
    void finishErr(const girerr::error& error) const override {
        exchange_->error = error.what();
        if (exchange_->error.empty()) {
            exchange_->error = "HTTP exchange failed";
        }
        exchange_->done = true;
    }

private:
    std::shared_ptr<Exchange> exchange_;
};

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
            xmlrpc_c::clientXmlTransport_curl::constrOpt options;
            options.timeout(static_cast<unsigned>(timeout_.count()));
            options.dont_advertise(true);
            transport_ = std::make_unique<xmlrpc_c::clientXmlTransport_curl>(options);
        }
        // The transport's synchronous call looks at curl's time limit only every 3 seconds,
        // and its asynchronous wait wakes at its deadline at the latest; so wait until just
        // after the limit, when curl ends the exchange itself, then briefly for stragglers.
        xmlrpc_c::carriageParm_http0 carriage(url);
        auto exchange = std::make_shared<Exchange>();
        transport_->start(&carriage, callXml,
                          xmlrpc_c::xmlTransactionPtr(new ExchangeTransaction(exchange)));
        using namespace std::chrono_literals;
        const auto giveUp = std::chrono::steady_clock::now() + timeout_ + 2s;
        transport_->finishAsync(
            xmlrpc_c::timeout(static_cast<unsigned>((timeout_ + 20ms).count())));
        while (!exchange->done && std::chrono::steady_clock::now() < giveUp) {
            transport_->finishAsync(xmlrpc_c::timeout(100));
        }
        if (!exchange->done) {
            // curl ends the exchange by its own limit; it is left to finish during a later
            // wait.
            return transportError(url, method,
                                  "no answer within " + std::to_string(timeout_.count()) + " ms");
        }
        if (!exchange->error.empty()) {
            return transportError(url, method, exchange->error);
        }
        const std::string& responseXml = exchange->responseXml;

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
